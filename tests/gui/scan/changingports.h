// A port source whose list a test changes while the window or a watcher
// reads it (from the watcher's thread): ports plugged in and pulled out.
#pragma once

#include "portsource.h"

#include <QList>

#include <mutex>

namespace scantest {

class ChangingPorts {
public:
    explicit ChangingPorts(const QList<PortEntry>& ports)
    {
        set(ports);
        set_port_source([this] {
            std::lock_guard<std::mutex> lock(mutex);
            return list;
        });
    }
    ~ChangingPorts() { set_port_source({}); }
    ChangingPorts(const ChangingPorts&) = delete;
    ChangingPorts& operator=(const ChangingPorts&) = delete;

    void set(const QList<PortEntry>& ports)
    {
        std::lock_guard<std::mutex> lock(mutex);
        list = ports;
    }

private:
    std::mutex mutex;
    QList<PortEntry> list;
};

}  // namespace scantest
