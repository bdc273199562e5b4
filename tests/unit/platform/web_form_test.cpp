// Form bodies: url-encoding of text fields, multipart parts once a file is added.
#include <gtest/gtest.h>

#include <string>

#include "platform/web/web_form.h"

namespace tilehaven {
namespace {

std::string Body(const WebForm& form) {
  std::vector<std::uint8_t> data = form.data();
  return std::string(data.begin(), data.end());
}

TEST(WebFormTest, TextFieldsAreUrlEncodedInOrder) {
  WebForm form;
  form.AddField("name", "麻将 hall");
  form.AddField("a&b=c", "~ok-_.");
  form.AddField("empty", "");
  EXPECT_EQ(form.contentType(), "application/x-www-form-urlencoded");
  EXPECT_EQ(Body(form), "name=%E9%BA%BB%E5%B0%86+hall&a%26b%3Dc=~ok-_.&empty=");
  EXPECT_EQ(Body(WebForm()), "");
}

TEST(WebFormTest, AFileMakesTheFormMultipartWithABoundaryNoPartHolds) {
  WebForm form;
  form.AddField("user", "tilehaven-form-boundary-0");
  form.AddBinaryData("avatar", {'\x00', 'P', 'N', 'G'}, "", "");
  form.AddBinaryData("log\"\r\nX: y", {'a'}, "run.log", "text/plain");
  EXPECT_EQ(form.contentType(), "multipart/form-data; boundary=tilehaven-form-boundary-1");
  const std::string expected = std::string(
                                   "--tilehaven-form-boundary-1\r\n"
                                   "Content-Disposition: form-data; name=\"user\"\r\n\r\n"
                                   "tilehaven-form-boundary-0\r\n"
                                   "--tilehaven-form-boundary-1\r\n"
                                   "Content-Disposition: form-data; name=\"avatar\"; filename=\"file.dat\"\r\n"
                                   "Content-Type: application/octet-stream\r\n\r\n") +
                               std::string("\0PNG", 4) +
                               "\r\n"
                               "--tilehaven-form-boundary-1\r\n"
                               "Content-Disposition: form-data; name=\"log%22%0D%0AX: y\"; filename=\"run.log\"\r\n"
                               "Content-Type: text/plain\r\n\r\n"
                               "a\r\n"
                               "--tilehaven-form-boundary-1--\r\n";
  EXPECT_EQ(Body(form), expected);
}

}  // namespace
}  // namespace tilehaven
