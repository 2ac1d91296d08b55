// Groups the output one piece of work produces (everything made of one read of a child's pipe,
// of one read of a stream): while an OutputBatch is open on a thread, a writer that takes part
// holds what is written and writes it out in one go when the outermost batch on that thread
// closes. Work inside a batch must not wait for an answer to what it writes.
#pragma once

namespace quenlow::runtime {

class OutputBatch {
 public:
  // What a writer that takes part does when the batch closes.
  class Writer {
   public:
    virtual void write_held() = 0;

   protected:
    ~Writer() = default;
  };

  OutputBatch();
  ~OutputBatch();
  OutputBatch(const OutputBatch&) = delete;
  OutputBatch& operator=(const OutputBatch&) = delete;

  // Whether a batch is open on this thread.
  static bool is_open();
  // `writer` holds output of this thread's batch: its write_held() runs once when the batch
  // closes. Only while is_open().
  static void hold_until_close(Writer& writer);
};

}  // namespace quenlow::runtime
