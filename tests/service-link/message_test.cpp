/*
 * Checks with tables of sample texts how Message takes service replies apart. The work is split
 * between two entry points: parse finds the number, name and payload but leaves the status unread,
 * while parsePayload reads only status and code. Table rows run under a LogCapture, so a log line,
 * or its absence, is part of the expected result.
 */
#include "log_capture.h"
#include "utils/message.h"

#include <gtest/gtest.h>

using Vaxon::Utils::Message;

namespace {

struct ParseCase {
    const char* text;
    qint64 id;
    const char* command;
    const char* payload;
    const char* log; // expected log line, or nullptr for none
};

// The name ends at the first "::" and loses any directory, so "C:/dir/tool" gives "tool". A number
// that cannot be read becomes 0 and the rest is still parsed; 9223372036854775808 is one more than
// a qint64 holds. With no text after the comma, or an empty name, the whole message stays empty,
// and only the empty name is logged.
TEST(Message, ParseSplitsNumberNameAndPayload)
{
    const ParseCase cases[] = {
        { "17,openvpn::STARTED::status::0", 17, "openvpn", "STARTED::status::0", nullptr },
        { "18,openvpn::FINISHED::status::-1", 18, "openvpn", "FINISHED::status::-1", nullptr },
        { "19,C:/dir/tool::FINISHED::status::3", 19, "tool", "FINISHED::status::3", nullptr },
        { "x,openvpn::STARTED::status::0", 0, "openvpn", "STARTED::status::0", nullptr },
        { "9223372036854775808,route::STARTED::status::0", 0, "route", "STARTED::status::0", nullptr },
        { "-4,route::STARTED::status::0", -4, "route", "STARTED::status::0", nullptr },
        { "5,firewall-ipv4-shutwall-enable", 5, "firewall-ipv4-shutwall-enable", "", nullptr },
        { "6,setup::a::b", 6, "setup", "a::b", nullptr },
        { "20,", 0, "", "", nullptr },
        { "20", 0, "", "", nullptr },
        { "", 0, "", "", nullptr },
        { "21,::FINISHED::status::0", 0, "", "", "Message: unknown command: ::FINISHED::status::0" },
        { "21,dir/::FINISHED::status::0", 0, "", "", "Message: unknown command: dir/::FINISHED::status::0" },
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Made anew for each row and before the parse, so it holds the lines of this row alone.
        LogCapture log;
        const Message message = Message::parse(QString::fromUtf8(c.text));
        EXPECT_EQ(message.id(), c.id);
        EXPECT_EQ(message.command(), QString::fromUtf8(c.command));
        EXPECT_EQ(message.payload(), QString::fromUtf8(c.payload));
        EXPECT_FALSE(message.isValid());
        if (c.log)
            EXPECT_EQ(log.lines(), QStringList { QString::fromUtf8(c.log) });
        else
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('|').toStdString();
    }
}

// Only the first comma separates the number, so the one inside the quotes stays in the command.
TEST(Message, ParseKeepsTheTextAfterTheFirstComma)
{
    const Message message = Message::parse("3,setdns \"a,b\"::STARTED::status::0");
    EXPECT_EQ(message.rest(), "setdns \"a,b\"::STARTED::status::0");
    EXPECT_EQ(message.command(), "setdns \"a,b\"");
}

struct PayloadCase {
    const char* payload;
    Message::Status status;
    int code;
    bool logged;
};

// A known first word needs exactly three parts: "STARTED::::" splits into a word and two empty
// parts and passes with code 0, while "STARTED::" has two parts and is logged as wrong. The middle
// part is not compared, and a code that is no number reads as 0. An unknown word such as "DONE",
// or "finished" in lower case, gives None without a log line.
TEST(Message, ParsePayloadReadsStatusAndCode)
{
    const PayloadCase cases[] = {
        { "STARTED::status::0", Message::Started, 0, false },
        { "FINISHED::status::0", Message::Finished, 0, false },
        { "FINISHED::status::-1", Message::Finished, -1, false },
        { "FINISHED::status::-1073741819", Message::Finished, -1073741819, false },
        { "FINISHED::status::x", Message::Finished, 0, false },
        { "FINISHED::anything::7", Message::Finished, 7, false },
        { "STARTED::status::5", Message::Started, 5, false },
        { "DONE::x", Message::None, 0, false },
        { "DONE::x::y::z", Message::None, 0, false },
        { "FINISHED", Message::None, 0, true },
        { "FINISHED::status", Message::None, 0, true },
        { "FINISHED::status::1::2", Message::None, 0, true },
        { "STARTED::::", Message::Started, 0, false },
        { "STARTED::", Message::None, 0, true },
        { "", Message::None, 0, true },
        { "finished::status::1", Message::None, 0, false },
    };
    for (const PayloadCase& c : cases) {
        SCOPED_TRACE(c.payload);
        LogCapture log;
        const Message message = Message::parsePayload(QString::fromUtf8(c.payload));
        EXPECT_EQ(message.status(), c.status);
        EXPECT_EQ(message.code(), c.code);
        EXPECT_EQ(message.isValid(), c.status != Message::None);
        EXPECT_EQ(message.isStarted(), c.status == Message::Started);
        EXPECT_EQ(message.isFinished(), c.status == Message::Finished);
        EXPECT_EQ(message.id(), 0);
        EXPECT_TRUE(message.command().isEmpty());
        if (c.logged)
            EXPECT_EQ(log.lines(), QStringList { "Message: wrong output payload: " + QString::fromUtf8(c.payload) });
        else
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('|').toStdString();
    }
}

} // namespace
