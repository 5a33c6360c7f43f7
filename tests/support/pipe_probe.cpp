// A scriptable client of the service pipe for tests. It connects to the socket given as its
// argument and prints "connected" (or "connect failed <errno>"), then one line per received
// message ("< <text>") and "closed" when the service ends the connection. Commands on stdin:
//   send <text>          one message with that text
//   fill <count> <char>  one message of <count> copies of <char>
//   hex <bytes>          one message of raw bytes, given in hex
//   unit <value>         one message of the text "x", one unit of that value, and the zero unit
//   sleep <ms>
//   stop-receiving       shuts the receiving side and keeps the link, as a client that no longer
//                        reads ("not receiving"; its reader then prints "closed")
//   disconnect           closes the connection, the program goes on ("disconnected")
//   connect              connects again, as after a lost link ("connected ..." or "connect failed ...")
// End of input closes the connection and ends the program.
#include "platform/local_pipe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

void say(const std::string& line)
{
    std::cout << line << std::endl;
}

std::vector<std::uint8_t> fromHex(std::string hex)
{
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void sendBytes(platform::PipeConnection& connection, const std::vector<std::uint8_t>& bytes)
{
    // The service may be slower than the script: wait for room rather than drop a message.
    int error = 0;
    if (!connection.send(bytes, error, 5000))
        say("send failed " + std::to_string(error));
}

// One connection to the service with the thread that prints what it receives.
class Link {
public:
    bool open(const std::string& path)
    {
        int error = 0;
        m_connection = platform::connectPipe(path, error);
        if (!m_connection.isOpen()) {
            say("connect failed " + std::to_string(error));
            return false;
        }
        const auto peer = m_connection.peer();
        say("connected uid " + std::to_string(peer ? static_cast<long>(peer->uid) : -1L));
        m_done = false;
        m_interrupter.clear();
        m_reader = std::thread([this] { read(); });
        return true;
    }

    // As a link that is lost: what the service sent before is printed, what it sends after fails
    // on its side (it keeps that for the next connection) instead of going unread.
    void close()
    {
        m_done = true;
        m_interrupter.trigger();
        if (m_reader.joinable())
            m_reader.join();
        if (!m_connection.isOpen())
            return;
        m_connection.stopReceiving();
        std::vector<std::uint8_t> buffer(platform::pipe_codec::kReadBufferBytes);
        std::size_t size = 0;
        int error = 0;
        while (m_connection.read(buffer, size, 0, error) == platform::PipeRead::Message)
            say("< " + platform::pipe_codec::decode(buffer.data(), size));
        m_connection.close();
    }

    platform::PipeConnection& connection() { return m_connection; }

    ~Link() { close(); }

private:
    void read()
    {
        std::vector<std::uint8_t> buffer(platform::pipe_codec::kReadBufferBytes);
        while (!m_done) {
            std::size_t size = 0;
            int readError = 0;
            const auto result = m_connection.read(buffer, size, 1000, readError, &m_interrupter);
            if (result == platform::PipeRead::Timeout)
                continue;
            if (result != platform::PipeRead::Message) {
                say("closed");
                return;
            }
            say("< " + platform::pipe_codec::decode(buffer.data(), size));
        }
    }

    platform::PipeConnection m_connection;
    std::atomic<bool> m_done { false };
    platform::Interrupter m_interrupter;
    std::thread m_reader;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: pipe-probe <socket>\n";
        return 2;
    }
    Link link;
    if (!link.open(argv[1]))
        return 1;
    platform::PipeConnection& connection = link.connection();

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string verb;
        words >> verb;
        std::string rest;
        std::getline(words, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        if (verb == "send") {
            const auto message = platform::pipe_codec::encode(rest);
            if (message)
                sendBytes(connection, *message);
            else
                say("too long");
        } else if (verb == "fill") {
            std::istringstream args(rest);
            std::size_t count = 0;
            char c = 'a';
            args >> count >> c;
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i < count; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(c));
                bytes.push_back(0);
            }
            bytes.push_back(0);
            bytes.push_back(0);
            sendBytes(connection, bytes);
        } else if (verb == "hex") {
            sendBytes(connection, fromHex(rest));
        } else if (verb == "unit") {
            const unsigned value = std::stoul(rest, nullptr, 0);
            sendBytes(connection, { 'x', 0, static_cast<std::uint8_t>(value & 0xFF),
                                    static_cast<std::uint8_t>(value >> 8), 0, 0 });
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
        } else if (verb == "stop-receiving") {
            connection.stopReceiving();
            say("not receiving");
        } else if (verb == "disconnect") {
            link.close();
            say("disconnected");
        } else if (verb == "connect") {
            link.close();
            link.open(argv[1]);
        }
    }
    link.close();
    return 0;
}
