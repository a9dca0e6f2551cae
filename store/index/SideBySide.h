#pragma once

#include <exception>
#include <thread>

// Runs two pieces of work that share nothing but what both only read, the first on a thread of
// its own and the second here, and returns when both are done. An exception of either is thrown
// here once both have ended (the first one's when both threw).
template <class First, class Second> void runSideBySide(First&& first, Second&& second) {
    std::exception_ptr firstFailed;
    std::thread beside([&] {
        try {
            first();
        } catch (...) {
            firstFailed = std::current_exception();
        }
    });
    try {
        second();
    } catch (...) {
        beside.join();
        if (firstFailed)
            std::rethrow_exception(firstFailed);
        throw;
    }
    beside.join();
    if (firstFailed)
        std::rethrow_exception(firstFailed);
}
