#pragma once
// A few threads kept for work that is shared out, such as the parts of a log.
// Starting a thread costs a quarter of a millisecond or more (its stack is
// mapped, the system schedules it): starting seven for each examination of a
// log cost more than a tenth of the whole pass. These threads are started the
// first time they are needed and then wait for the next piece of work.
#include <cstddef>
#include <functional>

namespace quorva {

// Runs arbeit on the calling thread and at the same time on up to `helfer`
// further threads, and returns when every run has returned. arbeit takes its
// share itself (usually the next index from an atomic counter), so that it
// makes no difference how many helpers join in, or when: a helper that wakes
// only after the caller's run has returned is not given the work at all.
// What arbeit throws on the calling thread is thrown on once every helper's
// run has returned; on a helper it ends the program (as on a thread of its
// own). While one caller's work runs, a second caller (or arbeit calling
// mitHelfern itself) runs its work on its own thread alone.
void mitHelfern(std::size_t helfer, const std::function<void()>& arbeit);

}  // namespace quorva
