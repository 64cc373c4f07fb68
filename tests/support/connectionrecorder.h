#pragma once

#include "net/connection.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// What the connection reported, in order, and what each data event read (as the main
// window's receive handler does: everything available, at once).
class Recorder final : public net::ConnectionEvents {
public:
    explicit Recorder(net::Connection& connection) : m_connection(connection)
    {
        connection.setEvents(this);
    }

    void onConnected() override { events.push_back("connected"); }
    void onConnectFailed() override { events.push_back("failed"); }
    void onDataAvailable() override
    {
        const std::string text = m_connection.readAvailable();
        events.push_back("data");
        received += text;
        if (whenData)
            whenData(text);
    }
    void onClose() override
    {
        events.push_back("close");
        receivedAtClose = received.size();
        if (whenClosed)
            whenClosed();
    }

    long count(const std::string& event) const
    {
        return std::count(events.begin(), events.end(), event);
    }

    std::vector<std::string> events;
    std::string received;
    std::size_t receivedAtClose = 0;
    std::function<void(const std::string&)> whenData;
    std::function<void()> whenClosed;

private:
    net::Connection& m_connection;
};

} // namespace testing_support
