// Form bodies: url-encoded text fields, or multipart parts around a boundary.
#include "platform/web/web_form.h"

#include <utility>

namespace tilehaven {
namespace {

// Encodes a form's parts into a request body and names the matching Content-Type. Parts are kept
// in the order they were added, and one file among them switches the whole form to multipart.
// contentType() and data() each work out format and boundary afresh from the parts, so they agree
// only if no part is added between the two calls.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
}

// A name inside a quoted header parameter: quotes and line breaks would end it early.
std::string QuotedParameter(std::string_view text) {
  std::string quoted;
  for (char c : text) {
    if (c == '"')
      quoted += "%22";
    else if (c == '\r')
      quoted += "%0D";
    else if (c == '\n')
      quoted += "%0A";
    else
      quoted += c;
  }
  return quoted;
}

}  // namespace

std::string FormEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // Plain char may be signed; without the cast, a byte such as 0xC3 could give a negative index
    // into kHex instead of "%C3".
    auto byte = static_cast<unsigned char>(c);
    if (IsUnreserved(byte)) {
      encoded += c;
    } else if (byte == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

void WebForm::AddField(std::string name, std::string value) { parts_.push_back({std::move(name), std::move(value), {}, {}, false}); }

void WebForm::AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string fileName, std::string mimeType) {
  // The bytes are held in a std::string, which keeps embedded zeros because it stores its length.
  parts_.push_back({std::move(name), std::string(data.begin(), data.end()), fileName.empty() ? "file.dat" : std::move(fileName),
                    mimeType.empty() ? "application/octet-stream" : std::move(mimeType), true});
}

std::string WebForm::Boundary() const {
  // Counted up until no part holds it, so a boundary never splits a value.
  for (unsigned number = 0;; ++number) {
    std::string boundary = "tilehaven-form-boundary-" + std::to_string(number);
    bool used = false;
    // Values are searched for the candidate: if one contains "tilehaven-form-boundary-0", number 1
    // is tried next. The same parts give the same boundary each time.
    for (const Part& part : parts_) used = used || part.value.find(boundary) != std::string::npos;
    if (!used) return boundary;
  }
}

std::string WebForm::contentType() const {
  for (const Part& part : parts_) {
    if (part.isFile) return "multipart/form-data; boundary=" + Boundary();
  }
  return "application/x-www-form-urlencoded";
}

std::vector<std::uint8_t> WebForm::data() const {
  std::string body;
  bool multipart = contentType().starts_with("multipart/");
  if (!multipart) {
    // Every field adds at least its "=", so the body is empty only before the first one and "&"
    // lands just between fields.
    for (const Part& part : parts_) body += (body.empty() ? "" : "&") + FormEncode(part.name) + "=" + FormEncode(part.value);
    return {body.begin(), body.end()};
  }
  std::string boundary = Boundary();
  for (const Part& part : parts_) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + QuotedParameter(part.name) + "\"";
    if (part.isFile) body += "; filename=\"" + QuotedParameter(part.fileName) + "\"\r\nContent-Type: " + QuotedParameter(part.mimeType);
    body += "\r\n\r\n" + part.value + "\r\n";
  }
  // The closing delimiter carries two extra dashes, which mark the end of the form.
  body += "--" + boundary + "--\r\n";
  return {body.begin(), body.end()};
}

}  // namespace tilehaven
