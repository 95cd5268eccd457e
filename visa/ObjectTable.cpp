/*
 * Maps handles to managers, sessions and find lists for the C entry points. Each public method
 * takes the one mutex for its whole length, and lookups return shared pointers, so an object found
 * stays usable after the lock is released or its handle removed. Sessions and find lists record
 * their manager as owner, and removing the manager takes them along.
 */
#include "ObjectTable.h"

namespace lanvisa {

ObjectTable& ObjectTable::instance() {
    static ObjectTable table;
    return table;
}

// Call with mutex_ held, and insert the entry before releasing it: the number is not reserved
// until then.
ViObject ObjectTable::newHandleLocked() {
    // Handles count up and skip 0 (VI_NULL) and any still in use, so that a
    // closed handle is not handed out again soon.
    do {
        ++lastHandle_;
    } while (lastHandle_ == VI_NULL || entries_.count(lastHandle_) != 0);
    return lastHandle_;
}

ViSession ObjectTable::addManager() {
    std::lock_guard lock(mutex_);
    ViObject h = newHandleLocked();
    entries_[h] = Entry{Entry::Type::Manager, 0, nullptr, nullptr};
    return h;
}

ViObject ObjectTable::addSession(ViSession manager, std::shared_ptr<Session> session) {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the insertion, so a manager closed while the session was
    // connecting cannot end up owning a new entry.
    auto it = entries_.find(manager);
    if (it == entries_.end() || it->second.type != Entry::Type::Manager)
        return 0;
    ViObject h = newHandleLocked();
    entries_[h] = Entry{Entry::Type::Session, manager, std::move(session), nullptr};
    return h;
}

ViObject ObjectTable::addFindList(ViSession manager, std::shared_ptr<FindList> list) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(manager);
    if (it == entries_.end() || it->second.type != Entry::Type::Manager)
        return 0;
    ViObject h = newHandleLocked();
    entries_[h] = Entry{Entry::Type::FindList, manager, nullptr, std::move(list)};
    return h;
}

bool ObjectTable::isManager(ViObject handle) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    return it != entries_.end() && it->second.type == Entry::Type::Manager;
}

std::shared_ptr<Session> ObjectTable::session(ViObject handle) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.type != Entry::Type::Session)
        return nullptr;
    return it->second.session;
}

std::shared_ptr<FindList> ObjectTable::findList(ViObject handle) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end() || it->second.type != Entry::Type::FindList)
        return nullptr;
    return it->second.list;
}

// Hands the sessions back instead of closing them, since closing waits for running I/O and would
// block every other handle meanwhile.
bool ObjectTable::remove(ViObject handle, std::vector<std::shared_ptr<Session>>* toClose) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(handle);
    if (it == entries_.end())
        return false;
    if (it->second.type == Entry::Type::Manager) {
        for (auto child = entries_.begin(); child != entries_.end();) {
            // A manager's own owner is 0, which is never a handle, so this loop does not erase the
            // manager itself.
            if (child->second.owner == handle) {
                if (child->second.session)
                    toClose->push_back(child->second.session);
                child = entries_.erase(child);
            } else {
                ++child;
            }
        }
        it = entries_.find(handle);
    } else if (it->second.session) {
        toClose->push_back(it->second.session);
    }
    entries_.erase(it);
    return true;
}

} // namespace lanvisa
