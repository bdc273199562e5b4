// The request handler: routing, byte ranges and the application of fault rules.
#include "request_handler.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "url_path.h"

namespace tilehaven::devserver {
namespace {

// Turns a request into a complete Reply, which the session then only has to send. Handle decodes
// and logs the target, and Decide picks one source in a fixed order: WebSocket upgrade, injected
// status or body, version check, static file. Afterwards Handle adds the delay and the body faults
// to whatever was chosen. Taking a rule from faults_ can use it up, so the order and the
// conditions of the Take calls decide which request a rule hits.
constexpr std::string_view check_version_suffix = "/auth/check_version";

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Compares the end of the path only, so any prefix may stand before the suffix.
bool IsCheckVersion(const std::string& path) { return EndsWith(path, check_version_suffix); }

std::string ContentTypeFor(const std::string& path) {
  if (IsCheckVersion(path) || EndsWith(path, ".json")) return "application/json";
  if (EndsWith(path, ".txt")) return "text/plain; charset=utf-8";
  if (EndsWith(path, ".html")) return "text/html; charset=utf-8";
  if (EndsWith(path, ".zip")) return "application/zip";
  return "application/octet-stream";
}

bool StatusHasBody(int status) { return status != 204 && status != 304; }

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Tests the input and not the output stream: copying an empty file sets failbit on bytes, yet an
  // empty file is a valid result and gives an empty string.
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

Reply TextReply(const Request& request, int status, const std::string& text) {
  Reply reply;
  reply.status = status;
  reply.content_type = "text/plain; charset=utf-8";
  reply.entity = Entity(text + "\n");
  // Stays the full length for HEAD as well, so that Content-Length matches what GET would
  // announce; with_body alone holds the bytes back.
  reply.sent = {0, reply.entity.size()};
  reply.with_body = request.method != "HEAD" && StatusHasBody(status);
  return reply;
}

// A 200 answer from an entity, honouring "Range" on GET (the only method ranges are defined for).
Reply EntityReply(const Request& request, Entity entity, std::string content_type) {
  Reply reply;
  reply.content_type = std::move(content_type);
  reply.fields.emplace_back("Accept-Ranges", "bytes");
  // Taken before the entity is moved into the reply, because the range code below still needs the
  // size.
  std::uint64_t size = entity.size();
  reply.entity = std::move(entity);
  reply.sent = {0, size};
  reply.with_body = request.method != "HEAD";
  std::string range = request.Field("Range");
  // Without validators an If-Range can never be confirmed, so it always means "send it all".
  if (request.method != "GET" || range.empty() || !request.Field("If-Range").empty()) return reply;

  RangeAnswer answer = ApplyRange(range, size);
  if (answer.verdict == RangeVerdict::Unsatisfiable) {
    Reply refused = TextReply(request, 416, "range " + range + " lies outside the " + std::to_string(size) + " bytes");
    refused.fields.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return refused;
  }
  if (answer.verdict == RangeVerdict::Partial) {
    reply.status = 206;
    reply.sent = answer.range;
    // Content-Range names the last byte inclusively: first 100 and length 100 give "bytes
    // 100-199/1000". A verdict other than the two tested here leaves the whole entity to be sent.
    std::uint64_t last = answer.range.first + answer.range.length - 1;
    reply.fields.emplace_back("Content-Range",
                              "bytes " + std::to_string(answer.range.first) + "-" + std::to_string(last) + "/" + std::to_string(size));
  }
  return reply;
}

// The part from `first` to the end instead of the one asked for, labelled as what it is.
void ServePartFrom(std::uint64_t first, Reply& reply) {
  std::uint64_t size = reply.entity.size();
  // A start beyond the end is pulled back to the last byte: with size 1000, 5000 becomes 999 and
  // one byte is sent.
  if (first >= size) first = size == 0 ? 0 : size - 1;
  reply.sent = {first, size - first};
  for (auto& [name, value] : reply.fields) {
    if (name == "Content-Range") value = "bytes " + std::to_string(first) + "-" + std::to_string(size - 1) + "/" + std::to_string(size);
  }
}

Reply MethodNotAllowed(const Request& request, const char* allowed) {
  Reply reply = TextReply(request, 405, "method " + request.method + " not allowed here; use " + allowed);
  reply.fields.emplace_back("Allow", allowed);
  return reply;
}

Reply FileError(const Request& request, const std::filesystem::path& file) {
  std::cerr << "tilehaven-devserver: cannot read " << file.string() << " for " << request.target << '\n';
  return TextReply(request, 500, "cannot read " + file.string());
}

}  // namespace

// A TLS CA file turns the game endpoint on even without the game option.
RequestHandler::RequestHandler(const ServerOptions& options)
    : check_version_(options.check_version), game_(options.game || options.tls_ca_file.has_value()) {
  if (options.root) root_.emplace(*options.root);
  if (options.request_log) log_.emplace(*options.request_log);
  for (const FaultRule& rule : options.faults) faults_.Add(rule);
}

// Changes faults_ and writes the log without a lock, which holds because main runs the io_context
// on a single thread.
Reply RequestHandler::Handle(const Request& request) {
  std::optional<std::string> path = DecodeTargetPath(request.target);
  // Logged before the reply is decided, so requests with a malformed target appear too, with an
  // empty path.
  if (log_) log_->Append(request, path.value_or(""));
  Reply reply = path ? Decide(request, *path) : TextReply(request, 400, "malformed request target " + request.target);
  // Fault rules are matched by decoded path, so a target that could not be decoded uses none up.
  if (path) {
    // Applies to whatever Decide returned, error replies and WebSocket upgrades included.
    if (auto delay = faults_.Take(FaultKind::Delay, *path)) reply.delay = std::chrono::milliseconds(delay->number);
    AddBodyFaults(*path, reply);
  }
  std::cerr << request.method << ' ' << request.target << ' ' << reply.status << '\n';
  return reply;
}

Reply RequestHandler::Decide(const Request& request, const std::string& path) {
  // Comes before the two Take calls, so an upgrade leaves status and body rules for later
  // requests.
  if (request.websocket_upgrade) return Game(request);
  auto status = faults_.Take(FaultKind::Status, path);
  // Both kinds are taken before either is tested, so a request that matches both uses both and
  // gets the injected body under the injected status.
  auto body = faults_.Take(FaultKind::Body, path);
  if (status || body) return FaultReply(request, path, status, body);
  if (IsCheckVersion(path) && request.method == "POST") return CheckVersion(request);
  return StaticFile(request, path);
}

Reply RequestHandler::FaultReply(const Request& request, const std::string& path, const std::optional<FaultRule>& status,
                                 const std::optional<FaultRule>& body) {
  int code = status ? static_cast<int>(status->number) : 200;
  if (!body) return TextReply(request, code, "status " + std::to_string(code) + " injected for " + path);
  std::optional<std::string> bytes = ReadWholeFile(body->file);
  if (!bytes) return FileError(request, body->file);
  // Only an injected body with status 200 honours Range; with another status the whole file is
  // sent.
  if (code == 200) return EntityReply(request, Entity(std::move(*bytes)), ContentTypeFor(path));
  // TextReply serves here for its with_body decision, which covers HEAD, 204 and 304. Its one-byte
  // text is replaced below, and sent has to be set again, or a single byte of the file would go
  // out.
  Reply reply = TextReply(request, code, "");
  reply.content_type = ContentTypeFor(path);
  reply.entity = Entity(std::move(*bytes));
  reply.sent = {0, reply.entity.size()};
  return reply;
}

Reply RequestHandler::CheckVersion(const Request& request) {
  // Only POST requests get here; Decide passes other methods on this path to StaticFile.
  if (!check_version_) return TextReply(request, 404, "no version check answer configured (--check-version FILE)");
  // Read at every request, so that a test may change the answer between two attempts.
  std::optional<std::string> bytes = ReadWholeFile(*check_version_);
  if (!bytes) return FileError(request, *check_version_);
  Reply reply;
  reply.content_type = "application/json";
  reply.entity = Entity(std::move(*bytes));
  reply.sent = {0, reply.entity.size()};
  return reply;
}

Reply RequestHandler::Game(const Request& request) {
  if (!game_) return TextReply(request, 404, "no WebSocket endpoint (start the server with --game)");
  std::optional<QueryParameters> query = DecodeQuery(request.target);
  if (!query) return TextReply(request, 400, "malformed query in " + request.target);
  Reply reply;
  try {
    // Bad parameters are answered with 400 while the connection still speaks HTTP.
    reply.game = ParseGameBehaviour(*query);
  } catch (const std::invalid_argument& error) {
    return TextReply(request, 400, error.what());
  }
  // HttpSession tests reply.game before it writes a header, so there this status only shows up in
  // the line that Handle prints.
  reply.status = 101;
  return reply;
}

Reply RequestHandler::StaticFile(const Request& request, const std::string& path) {
  if (request.method != "GET" && request.method != "HEAD") return MethodNotAllowed(request, "GET, HEAD");
  if (!root_) return TextReply(request, 404, "no folder is served (--root DIR)");
  // The path is checked as text before the file system is touched; Open can still refuse with 403
  // on its own.
  auto segments = SafeSegments(path);
  if (!segments) return TextReply(request, 403, "path leaves the served folder: " + path);
  FileLookup lookup = root_->Open(*segments);
  if (lookup.status == 403) return TextReply(request, 403, "path leaves the served folder: " + path);
  // Any other lookup failure is reported as 404, whatever its cause.
  if (lookup.status != 200) return TextReply(request, 404, "no such file: " + path);
  return EntityReply(request, Entity(std::move(lookup.file), lookup.size), ContentTypeFor(path));
}

void RequestHandler::AddBodyFaults(const std::string& path, Reply& reply) {
  // Only replies that carry a body use these rules up, so a HEAD probe leaves them for the GET.
  if (!reply.with_body) return;
  // Each kind is taken separately, so one reply can be dropped, flipped and trickled at once.
  // drop_after counts body bytes sent, whereas flip_at is a position in the entity.
  if (auto drop = faults_.Take(FaultKind::DropAfter, path)) reply.drop_after = drop->number;
  if (auto flip = faults_.Take(FaultKind::FlipByte, path)) reply.flip_at = flip->number;
  if (auto trickle = faults_.Take(FaultKind::Trickle, path)) reply.trickle = std::chrono::milliseconds(trickle->number);
  // Only a partial answer uses it up: the rule is about a server that serves another part than asked.
  if (reply.status == 206) {
    if (auto from = faults_.Take(FaultKind::RangeFrom, path)) ServePartFrom(from->number, reply);
  }
}

}  // namespace tilehaven::devserver
