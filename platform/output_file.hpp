#pragma once
// Output that reaches its file completely or is reported as failed. A regular file is only ever
// replaced by a complete new one: the bytes go to a temporary file beside the target, which
// takes the target's name once everything was written and the file closed, so a full disk, a
// broken write or an interrupted run never leaves a user's old file cut short. Where the file
// system offers unnamed temporary files, the temporary has no name until it is complete, so
// even a killed run leaves nothing behind, but for the moment between naming a replacement and
// renaming it over the old file; the next replacement of that file removes such a leftover.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/temporary_cleanup.hpp"

struct stat;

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
// The system's text for an error number ("No space left on device"); safe from any thread.
std::string ErrorText(int error);

// What a symbolic link at the output's name means.
enum class LinkPolicy {
  Follow,   // the file it points to is replaced and the link stays, as editors do
  Replace,  // the link itself is replaced by the new file and nothing is written through it,
            // as archivers do when they unpack into a folder
};

// A folder opened once for making many outputs in it: each is then made relative to it, and
// nothing under the folder's path is looked up again.
class OutputFolder {
 public:
  OutputFolder() = default;
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;
  ~OutputFolder();

  // Opens the folder at `hostPath`, which must be a folder and not a link to one. `fresh`: the
  // caller has just made it, so that no name in it is taken yet and new files go straight to
  // their names. 0, or the error number.
  int Open(const std::string& hostPath, bool fresh);
  // Opens the folder a user named, through a link if it is one.
  int OpenNamed(const std::string& hostPath);
  // Opens the folder `name` (one component) inside `parent`, made when missing. A link there is
  // replaced by a folder, as archivers do, so that no link inside an output folder sends files
  // elsewhere; ENOTDIR when a file that is not a folder stands there. 0, or the error number.
  int MakeIn(const OutputFolder& parent, const std::string& name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  bool Fresh() const { return fresh_; }
  const std::string& Path() const { return path_; }

 private:
  int fd_ = -1;
  bool fresh_ = false;
  std::string path_;
};

class OutputFile final : public ByteSink {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile() override;  // output not finished is abandoned: the old file stays

  // Starts the output for a host path. An existing file's owner (where we may give it) and
  // permission bits are kept. A name that exists and is not a regular file (a device such as
  // /dev/null, a FIFO, /dev/stdout) is written in place; a name of an open descriptor
  // (/dev/stdout, /dev/fd/N) writes to that descriptor. Never blocks. False when the output
  // cannot be started, for instance when no temporary file can be made beside the target;
  // nothing is then touched and Error() says why.
  bool Create(const std::string& hostPath, LinkPolicy links = LinkPolicy::Follow);
  // The same for the file `name` (one component) in an open folder, which must stay open until
  // the output is finished or abandoned.
  bool CreateIn(const OutputFolder& folder, const std::string& name,
                LinkPolicy links = LinkPolicy::Follow);
  // Writes to the standard output instead (nothing is renamed).
  void UseStandardOutput();

  void Write(std::string_view bytes) override;
  bool Failed() const override { return failed_; }
  // The error number of the first failure (making the temporary, a write, the close, giving
  // the file its name); 0 while nothing failed.
  int Error() const { return error_; }

  // Writes what is buffered, closes and puts the file in place. True only when every write,
  // the close and the naming succeeded; on failure an existing regular file under the name is
  // left as it was.
  bool Finish();

 private:
  enum class Mode { None, InPlace, Unnamed, Named };

  bool Fail(int error);
  bool Open(const std::string& hostPath, LinkPolicy links);
  bool OpenIn(const OutputFolder& folder, const std::string& name, LinkPolicy links);
  bool Start(int fd, Mode mode);
  bool OpenInPlace(int directoryFd, const char* name);
  // `replacing`: something stands under the name, so the new file takes it by a rename.
  bool OpenTemporary(const std::string& target, const struct stat* keep, bool replacing);
  // The same in directoryFd_ for base_.
  bool MakeTemporary(const struct stat* keep, bool replacing);
  bool MakeHiddenName();
  bool LinkUnnamed();
  bool RenameHiddenOverTarget();
  bool Flush();
  void CloseFile();
  void Abandon();

  int fd_ = -1;
  bool ownsFd_ = false;
  bool failed_ = false;
  int error_ = 0;
  Mode mode_ = Mode::None;
  int directoryFd_ = -1;  // the target's directory, for the temporary and the renaming
  bool ownsDirectory_ = false;
  std::string base_;  // the target's name in that directory
  bool replacing_ = false;
  // The hidden name while one exists, announced for removal on a signal.
  std::unique_ptr<PendingName> hidden_;
  bool announced_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;
};

}  // namespace platform
