#pragma once

#include <functional>
#include <mutex>

namespace qor {

// Runs a function once for the life of the object, however many threads call it at the same
// time. Every caller returns after that one run has finished and sees what it did.
class DispatchOnce {
public:
    void operator()(const std::function<void()>& f) {
        std::call_once(flag_, [&f] {
            if (f) {
                f();
            }
        });
    }

private:
    std::once_flag flag_;
};

} // namespace qor
