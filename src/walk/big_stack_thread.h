// A joinable thread with an explicit stack size. The per-file step of a
// search parses and matches on walker threads, and the matcher and rule
// evaluation recurse up to their nesting limits: musl's default thread
// stack (128 KiB) is too small for that, so the size is not left to the C
// library.
#ifndef BRINDLE_WALK_BIG_STACK_THREAD_H_
#define BRINDLE_WALK_BIG_STACK_THREAD_H_

#include <pthread.h>

#include <functional>
#include <memory>

namespace brindle::walk {

class BigStackThread {
 public:
  static constexpr size_t kStackSize = size_t{8} << 20;

  // Starts `fn` on a new thread; false when no thread could be created.
  bool start(std::function<void()> fn) {
    auto task = std::make_unique<std::function<void()>>(std::move(fn));
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, kStackSize);
    int rc = pthread_create(&thread_, &attr, &BigStackThread::run, task.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    task.release();  // owned by the thread
    started_ = true;
    return true;
  }

  void join() {
    if (started_) pthread_join(thread_, nullptr);
    started_ = false;
  }

  BigStackThread() = default;
  BigStackThread(const BigStackThread&) = delete;
  BigStackThread& operator=(const BigStackThread&) = delete;
  ~BigStackThread() { join(); }

 private:
  static void* run(void* arg) {
    std::unique_ptr<std::function<void()>> task(static_cast<std::function<void()>*>(arg));
    (*task)();
    return nullptr;
  }

  pthread_t thread_{};
  bool started_ = false;
};

}  // namespace brindle::walk

#endif  // BRINDLE_WALK_BIG_STACK_THREAD_H_
