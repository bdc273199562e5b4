// WebSocketMsgTool: the bytes of the 8-byte head, and unpacking that ignores the length field.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "net/WebSocketMsgTool.h"

namespace OrvoGameLuaFramework {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixes the layout of a frame: four bytes of payload length, four bytes of opcode, both lowest
// byte first, then the payload. Packing fills in the length, but unpacking takes the payload size
// from the frame itself, so the two agree on a round trip without the field being trusted.
TEST(WebSocketMsgToolTest, PackWritesLengthThenOpcodeLittleEndianThenThePayload) {
  // The length is 3 because the head is not counted, and 3120 is 0x0c30, hence 0x30 before 0x0c.
  EXPECT_EQ(WebSocketMsgTool::Pack(3120, Bytes{0xaa, 0xbb, 0xcc}),
            (Bytes{0x03, 0x00, 0x00, 0x00, 0x30, 0x0c, 0x00, 0x00, 0xaa, 0xbb, 0xcc}));
  EXPECT_EQ(WebSocketMsgTool::Pack(3119, Bytes{}), (Bytes{0, 0, 0, 0, 0x2f, 0x0c, 0, 0})) << "an empty payload is the head alone";
  // An opcode with its top bit set must survive as an unsigned value.
  EXPECT_EQ(WebSocketMsgTool::Pack(0xfffffffe, Bytes{7}), (Bytes{1, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 7}));
}

TEST(WebSocketMsgToolTest, UnPackTakesEveryByteAfterTheHeadWhateverTheLengthFieldSays) {
  struct Case {
    Bytes frame;
    std::uint32_t opcode;
    Bytes payload;
  };
  for (const Case& c : std::vector<Case>{
           {{3, 0, 0, 0, 0x30, 0x0c, 0, 0, 1, 2, 3}, 3120, {1, 2, 3}},
           {{0xff, 0xff, 0xff, 0x7f, 9, 0, 0, 0, 1}, 9, {1}},  // claims 2^31 - 1 bytes
           {{0, 0, 0, 0, 9, 0, 0, 0, 1, 2}, 9, {1, 2}},        // claims none
           {{5, 0, 0, 0, 0x2f, 0x0c, 0, 0}, 3119, {}},         // the head alone
       }) {
    WebSocketMsg message = WebSocketMsgTool::UnPack(c.frame);
    EXPECT_EQ(message.opcode, c.opcode);
    EXPECT_EQ(message.data, c.payload);
  }
  Bytes round = WebSocketMsgTool::Pack(42, Bytes{'h', 'i'});
  EXPECT_EQ(WebSocketMsgTool::UnPack(round).data, (Bytes{'h', 'i'}));
}

TEST(WebSocketMsgToolTest, UnPackOfLessThanAHeadIsMisuse) {
  // Seven bytes is one short of the head; eight is the smallest frame accepted.
  EXPECT_THROW(WebSocketMsgTool::UnPack(Bytes{1, 2, 3, 4, 5, 6, 7}), std::invalid_argument);
  EXPECT_THROW(WebSocketMsgTool::UnPack(Bytes{}), std::invalid_argument);
}

}  // namespace
}  // namespace OrvoGameLuaFramework
