#pragma once

// Writes that the main thread hands over and a thread of their own carries out, one after
// another in the order they were handed over, so that the main thread is free meanwhile. Each
// write's finish callback then runs on the main thread, in the same order: by itself from the
// main loop, or at once when the main thread drains the writer.
//
// After one write has failed, the writes behind it are not carried out: they finish with the
// same failure, and so does every write handed over later, until the writer starts over.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "desk/core/result.hpp"

namespace talvo {

class PieceWriter {
  public:
    // Runs on the writer thread; it must own nothing of the application (bytes and a path).
    using Write = std::function<desk::Result<void>()>;
    // Runs on the main thread with the write's outcome.
    using Finish = std::function<void(desk::Result<void>)>;

    PieceWriter();
    ~PieceWriter();  // carries out what was handed over; finish callbacks still due do not run
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // Main thread.
    void submit(Write write, Finish finish);

    // Main thread: waits until every write handed over has ended and runs the finish callbacks
    // still due, in order.
    void drain();

    // Main thread: drains, then forgets an earlier failure.
    void start_over();

    // Main thread: runs the finish callbacks of the writes that have ended so far, in order.
    void finish_ended();

    struct Shared;

  private:
    void write_in_order();

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace talvo
