// The handles this library gives out: resource manager sessions, instrument
// sessions and find lists, each owned by the resource manager session that
// made it. One mutex guards the table; instrument I/O runs outside it, on the
// session's own lock.
#pragma once

#include "Session.h"
#include "visa.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lanvisa {

struct FindList {
    std::vector<std::string> matches;
    std::size_t next = 0;
};

class ObjectTable {
public:
    static ObjectTable& instance();

    ViSession addManager();
    // Adds an object owned by manager; 0 when manager is not a manager.
    ViObject addSession(ViSession manager, std::shared_ptr<Session> session);
    ViObject addFindList(ViSession manager, std::shared_ptr<FindList> list);

    bool isManager(ViObject handle);
    std::shared_ptr<Session> session(ViObject handle);
    std::shared_ptr<FindList> findList(ViObject handle);

    // Removes the object (and, for a manager, everything it owns) and hands
    // back the sessions to close. False when the handle is unknown.
    bool remove(ViObject handle, std::vector<std::shared_ptr<Session>>* toClose);

private:
    struct Entry {
        enum class Type { Manager, Session, FindList } type;
        ViSession owner = 0;
        std::shared_ptr<Session> session;
        std::shared_ptr<FindList> list;
    };

    ViObject newHandleLocked();

    std::mutex mutex_;
    std::map<ViObject, Entry> entries_;
    ViObject lastHandle_ = 0;
};

} // namespace lanvisa
