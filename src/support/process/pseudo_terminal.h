// A pseudo-terminal: the controlling (master) side held here, the terminal (slave) side named by
// its path for a child to open (Stdio::terminal). Reads and writes wait on the terminal and on
// stop(), so a release never leaves a thread blocked on the device.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/file/unique_fd.h"

namespace quenlow::process {

class PseudoTerminal {
 public:
  enum class ReadEnd {
    kData,     // `bytes` were read
    kEnd,      // every holder of the terminal side has closed it (the read failed with EIO)
    kStopped,  // stop() was called
    kFailed,   // reading failed otherwise (`error_number`)
  };
  struct ReadResult {
    ReadEnd end = ReadEnd::kData;
    std::size_t bytes = 0;
    int error_number = 0;
  };

  // Opens a new pseudo-terminal of `rows` × `cols` cells (pixel sizes 0). Throws Error with the
  // system's text. Any thread.
  static PseudoTerminal open(std::uint16_t rows, std::uint16_t cols);

  PseudoTerminal(PseudoTerminal&&) noexcept = default;
  PseudoTerminal& operator=(PseudoTerminal&&) noexcept = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  // Closes the controlling side: the terminal is hung up (its session gets SIGHUP).
  ~PseudoTerminal() = default;

  // The terminal side's device path ("/dev/pts/N").
  const std::string& terminal_path() const { return terminal_path_; }

  // Sets the size through TIOCSWINSZ (the foreground group gets SIGWINCH). Throws Error. Any
  // thread.
  void resize(std::uint16_t rows, std::uint16_t cols);

  // Waits for output, then reads at most `size` bytes of it into `buffer`. One reader at a time.
  ReadResult read(char* buffer, std::size_t size);

  // Reads at most `size` bytes that are there already, without waiting: 0 when none are (an
  // end or a failure is left for the next read()). One reader at a time.
  std::size_t read_available(char* buffer, std::size_t size);

  // Writes all of `bytes`, waiting while the terminal's input queue is full. False when stop()
  // came first. Throws Error when writing fails. One writer at a time (any thread).
  bool write(std::string_view bytes);

  // Waits `duration`, or less when stop() is called. False when stopped.
  bool pause(std::chrono::nanoseconds duration);

  // Ends every read, write and pause, now and later. Any thread, idempotent.
  void stop();

 private:
  PseudoTerminal(file::UniqueFd master, file::UniqueFd stop, std::string terminal_path);
  // Polls the master for `events` and the stop signal; false when stopped.
  bool wait_for(short events, int timeout_ms, bool& ready);

  file::UniqueFd master_;
  file::UniqueFd stop_;  // an eventfd, readable once stop() was called
  std::string terminal_path_;
};

}  // namespace quenlow::process
