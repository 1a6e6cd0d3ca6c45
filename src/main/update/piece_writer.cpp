#include "main/update/piece_writer.hpp"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "desk/core/guard.hpp"

namespace talvo {

struct PieceWriter::Shared {
    struct Job {
        Write write;
        Finish finish;
        std::optional<desk::Result<void>> outcome;
    };

    std::mutex mutex;
    std::condition_variable work;   // the writer thread waits here for a write
    std::condition_variable ended;  // drain waits here for the writes to end
    std::deque<std::unique_ptr<Job>> jobs;
    std::size_t ended_count = 0;  // the leading jobs that have their outcome
    std::optional<desk::Error> failure;
    bool wake_pending = false;
    bool stopping = false;
};

namespace {

using Shared = PieceWriter::Shared;

desk::Result<void> run_write(const PieceWriter::Write& write) {
    std::optional<desk::Result<void>> written;
    if (auto fault = desk::catch_fault("writing an installer piece", [&] { written = write(); })) {
        return desk::fail(fault->message.value_or("write ended abnormally"));
    }
    return std::move(*written);
}

struct Wake {
    std::weak_ptr<Shared> shared;
    PieceWriter* writer;
};

}  // namespace

// The main loop's side: finish what has ended. The writer may be gone by then (the slot that
// held it was destroyed); the weak reference tells, and the pointer is used only while the
// shared part lives, which the writer's destructor outlives.
static gboolean on_pieces_written(gpointer data) {
    auto* wake = static_cast<Wake*>(data);
    desk::guarded("finishing the installer's pieces", [&] {
        if (auto shared = wake->shared.lock()) {
            bool alive;
            {
                std::lock_guard lock(shared->mutex);
                shared->wake_pending = false;
                alive = !shared->stopping;
            }
            if (alive) {
                wake->writer->finish_ended();
            }
        }
    });
    return G_SOURCE_REMOVE;
}

static void on_wake_dropped(gpointer data) {
    delete static_cast<Wake*>(data);
}

PieceWriter::PieceWriter() : shared_(std::make_shared<Shared>()) {}

PieceWriter::~PieceWriter() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->work.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PieceWriter::submit(Write write, Finish finish) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->jobs.push_back(
            std::make_unique<Shared::Job>(Shared::Job{std::move(write), std::move(finish), {}}));
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { write_in_order(); });
        } catch (const std::system_error&) {
            // No thread to spare: the piece is written here instead, as before there was one.
            std::unique_lock lock(shared_->mutex);
            Shared::Job& job = *shared_->jobs.back();
            lock.unlock();
            auto outcome = run_write(job.write);
            lock.lock();
            job.outcome.emplace(std::move(outcome));
            shared_->ended_count = shared_->jobs.size();
            lock.unlock();
            finish_ended();
            return;
        }
    }
    shared_->work.notify_one();
}

void PieceWriter::write_in_order() {
    Shared& shared = *shared_;
    std::unique_lock lock(shared.mutex);
    for (;;) {
        shared.work.wait(
            lock, [&] { return shared.stopping || shared.ended_count < shared.jobs.size(); });
        if (shared.ended_count == shared.jobs.size()) {
            return;  // stopping, with nothing left to write
        }
        Shared::Job& job = *shared.jobs[shared.ended_count];
        std::optional<desk::Result<void>> outcome;
        if (shared.failure) {
            outcome.emplace(desk::unexpected(*shared.failure));
        } else {
            Write write = std::move(job.write);
            lock.unlock();
            outcome.emplace(run_write(write));
            write = nullptr;  // the piece's bytes go here, not on the main thread
            lock.lock();
            if (!*outcome) {
                shared.failure = outcome->error();
            }
        }
        job.outcome = std::move(outcome);
        ++shared.ended_count;
        shared.ended.notify_all();
        if (!shared.wake_pending && !shared.stopping) {
            shared.wake_pending = true;
            g_idle_add_full(G_PRIORITY_DEFAULT, on_pieces_written, new Wake{shared_, this},
                            on_wake_dropped);
        }
    }
}

void PieceWriter::finish_ended() {
    std::vector<std::unique_ptr<Shared::Job>> finished;
    {
        std::lock_guard lock(shared_->mutex);
        for (; shared_->ended_count > 0; --shared_->ended_count) {
            finished.push_back(std::move(shared_->jobs.front()));
            shared_->jobs.pop_front();
        }
    }
    for (auto& job : finished) {
        desk::guarded("finishing an installer piece",
                      [&] { job->finish(std::move(*job->outcome)); });
    }
}

void PieceWriter::drain() {
    {
        std::unique_lock lock(shared_->mutex);
        shared_->ended.wait(lock, [&] { return shared_->ended_count == shared_->jobs.size(); });
    }
    finish_ended();
}

void PieceWriter::start_over() {
    drain();
    std::lock_guard lock(shared_->mutex);
    shared_->failure.reset();
}

}  // namespace talvo
