#pragma once
// Output that reaches its file completely or is reported as failed. A table is written to a
// temporary file beside its target and renamed over it once everything was written and the
// file closed, so a full disk or a broken write never leaves a user's old file cut short.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Where a writer puts its bytes. A failed write is remembered; later writes are dropped, so a
// writer may write everything and ask once at the end.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual bool Failed() const = 0;
};

// Bytes held in memory, for tests and for callers that want the bytes themselves.
class StringSink final : public ByteSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  bool Failed() const override { return false; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The message for output that could not be written, as the programs show it.
std::string CannotWriteMessage(std::string_view name);

class OutputFile final : public ByteSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;  // output not finished is abandoned: the old file stays

  // Starts the output for a host path. A name that is a symbolic link replaces the file it
  // points to; an existing file's permission bits are kept. Where no temporary file can be
  // made beside it (no right to create files there, or the name is a device or another file
  // that is not a regular one), the file itself is opened and written in place. Never blocks.
  // False when neither works.
  bool Create(const std::string& hostPath);
  // Writes to the standard output instead (nothing is renamed).
  void UseStandardOutput();

  void Write(std::string_view bytes) override;
  bool Failed() const override { return failed_; }

  // Writes what is buffered, closes and puts the file in place. True only when every write,
  // the close and the rename succeeded; on failure an existing file under the name is left as
  // it was (unless it was written in place).
  bool Finish();

 private:
  bool Flush();
  void Abandon();

  int fd_ = -1;
  bool ownsFd_ = false;
  bool failed_ = false;
  std::string target_;
  std::string temporary_;  // empty when writing in place
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
};

}  // namespace platform
