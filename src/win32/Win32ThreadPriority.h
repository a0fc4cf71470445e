#pragma once
// Lowers the calling thread's priority one step below normal (the job progress search worker).
namespace vantrel {

void LowerCurrentThreadPriority();

}  // namespace vantrel
