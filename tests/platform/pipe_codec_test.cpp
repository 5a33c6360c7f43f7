/*
 * Pins down the byte format of pipe messages: each text byte travels as a 16-bit little-endian
 * unit, and a zero unit ends the text. Encoding and decoding are tested apart, against byte
 * vectors built by a local helper, so an error made alike in both directions would still show. The
 * limit of 4096 units is probed from both sides.
 */
#include "platform/local_pipe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace codec = platform::pipe_codec;

namespace {

// Splits each value low byte first, so 0xE4 becomes E4 00 and 0x100 becomes 00 01.
std::vector<std::uint8_t> units(const std::vector<unsigned>& values)
{
    std::vector<std::uint8_t> bytes;
    for (const unsigned v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

std::string decode(const std::vector<std::uint8_t>& bytes)
{
    return codec::decode(bytes.data(), bytes.size());
}

} // namespace

TEST(PipeCodec, EncodesEachByteAsOneLittleEndianUnitPlusZero)
{
    const auto message = codec::encode("1,setup init");
    ASSERT_TRUE(message);
    // 12 characters and the closing zero make 13 units of two bytes each.
    EXPECT_EQ(message->size(), 26u);
    EXPECT_EQ(*message, units({ '1', ',', 's', 'e', 't', 'u', 'p', ' ', 'i', 'n', 'i', 't', 0 }));
    EXPECT_EQ(*codec::encode("\xe4"), units({ 0xE4, 0 }));
}

TEST(PipeCodec, RefusesTextsThatDoNotFitIn4096Units)
{
    // The closing zero counts towards the limit: 4095 characters fill exactly 4096 units, or 8192
    // bytes, while 4096 characters would need 4097.
    EXPECT_EQ(codec::encode(std::string(4095, 'a'))->size(), 8192u);
    EXPECT_FALSE(codec::encode(std::string(4096, 'a')));
}

TEST(PipeCodec, DecodesUpToTheFirstZeroUnitOrTheEnd)
{
    struct Case {
        std::vector<std::uint8_t> message;
        std::string text;
    };
    const std::vector<Case> cases = {
        { units({ 'a', 'b', 0, 'c', 0 }), "ab" },
        { units({ 'a', 'b' }), "ab" },
        { units({ 0xE4, 0 }), "\xe4" },
        { units({ 'a', 0x100, 0 }), "" },           // a unit above 0xFF cannot be carried
        { units({ 0 }), "" },
        { {}, "" },
        { { 'a', 0, 'b' }, "a" },                    // a trailing odd byte is not a unit
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.message), c.text);
}

TEST(PipeCodec, IgnoresAMessageWithoutZeroUnitInItsFirst4096Units)
{
    // 4095 units pass without a zero unit, but from 4096 on one has to be among the first 4096.
    // Index 4095 is the last place where it counts, and the four units after it are dropped.
    EXPECT_EQ(decode(units(std::vector<unsigned>(4095, 'a'))), std::string(4095, 'a'));
    EXPECT_EQ(decode(units(std::vector<unsigned>(4096, 'a'))), "");
    std::vector<unsigned> longMessage(4100, 'a');
    longMessage[4095] = 0;
    EXPECT_EQ(decode(units(longMessage)), std::string(4095, 'a'));
}
