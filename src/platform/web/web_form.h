// Forms for POST bodies: named text fields and files.
//
// Text fields alone go out as "application/x-www-form-urlencoded" (names and values
// percent-encoded, spaces as '+'); once a file is added the whole form is
// "multipart/form-data", with a boundary that appears in none of the parts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tilehaven {

class WebForm {
 public:
  void AddField(std::string name, std::string value);
  // A file part; without a file name it is sent as "file.dat", without a type as
  // "application/octet-stream".
  void AddBinaryData(std::string name, std::vector<std::uint8_t> data, std::string fileName = {}, std::string mimeType = {});

  std::size_t partCount() const { return parts_.size(); }
  // The encoded body and the Content-Type it needs (with the boundary for multipart forms).
  std::vector<std::uint8_t> data() const;
  std::string contentType() const;

 private:
  struct Part {
    std::string name;
    std::string value;
    std::string fileName;
    std::string mimeType;
    bool isFile = false;
  };
  std::string Boundary() const;

  std::vector<Part> parts_;
};

// Percent-encoding as forms use it: letters, digits and "-._~" stay, a space becomes '+',
// every other byte "%XX" (upper-case hex).
std::string FormEncode(std::string_view text);

}  // namespace tilehaven
