#pragma once
// A stack of its own for the signal handlers of one thread. A thread that
// overflows its stack has no room left to run a handler on: without another
// stack the kernel ends the process by a SIGSEGV of its own, which no longer
// tells the address that faulted.

namespace platform {

// The calling thread's handlers run on this stack while it lives, unless the
// thread already had one (a sanitizer's); it is the thread's to keep until
// the thread ends. Handlers that want it are installed with SA_ONSTACK.
class SignalStack {
 public:
  SignalStack();
  ~SignalStack();
  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  void* m_memory = nullptr;  // with a guard page below the stack; null: none made
};

}  // namespace platform
