#include "rectool/command_support.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.hpp"
#include "recording/nearest_name.hpp"
#include "recording/recorder_header.hpp"
#include "recording/recording_list.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

namespace fs = std::filesystem;

std::string SystemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

std::string InDirectory(const std::string& dir, const std::string& name) {
  return platform::HostPath((dir.empty() ? std::string(".") : dir) + "/" + name);
}

// Writes `text` with its control bytes as pictures, so that a file's name in a message can
// neither move the terminal's cursor nor break the line; a line end is kept where `lineEnds`
// says the text is whole lines. Piece by piece, with no room taken: messages are said when
// memory has run out too.
void WriteShown(std::ostream& err, std::string_view text, bool lineEnds = false) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::string_view picture = ControlPicture(b);
    if (picture.empty() || (lineEnds && b == '\n')) continue;
    err.write(text.data() + run, static_cast<std::streamsize>(i - run));
    err.write(picture.data(), static_cast<std::streamsize>(picture.size()));
    run = i + 1;
  }
  err.write(text.data() + run, static_cast<std::streamsize>(text.size() - run));
}

std::string AsciiFolded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// The recorder file in `recorder` whose name, as the outputs show it (control bytes as
// pictures), is `rec`, with or without its ".dat" and in any case: so that a name taken from a
// list or a dataset finds its file again. Empty when there is none.
std::string FindShown(const std::string& recorder, const std::string& rec) {
  // Only a name with a picture in it can differ from the file's own.
  if (std::all_of(rec.begin(), rec.end(), [](char c) { return (c & 0x80) == 0; })) return "";
  const std::string wanted = AsciiFolded(rec);
  std::error_code ec;
  for (fs::directory_iterator e(recorder, ec); !ec && e != fs::directory_iterator();
       e.increment(ec)) {
    const std::string shown = AsciiFolded(ControlsAsPictures(e->path().filename().string()));
    if ((shown == wanted || shown == wanted + ".dat") && IsRegularFile(e->path().string()))
      return e->path().string();
  }
  return "";
}

}  // namespace

void Messages::ClearProgress() {
  if (progressWidth_ == 0) return;
  err_ << '\r';
  for (std::size_t i = 0; i < progressWidth_; ++i) err_ << ' ';
  err_ << '\r';
  progressWidth_ = 0;
}

void Messages::Say(const std::string& text) {
  const std::lock_guard lock(mutex_);
  ClearProgress();
  err_ << "rectool: ";
  WriteShown(err_, text);
  err_ << '\n' << std::flush;
}

void Messages::Say(std::string_view name, std::string_view reason) noexcept {
  try {
    const std::lock_guard lock(mutex_);
    ClearProgress();
    err_ << "rectool: ";
    WriteShown(err_, name);
    err_ << ": ";
    WriteShown(err_, reason);
    err_ << '\n' << std::flush;
  } catch (...) {
    // A stream that throws has nowhere else to say it.
  }
}

void Messages::Pass(std::string_view lines) {
  if (lines.empty()) return;
  const std::lock_guard lock(mutex_);
  ClearProgress();
  WriteShown(err_, lines, true);
  err_ << std::flush;
}

void Messages::SayFailure(std::string_view name, const std::exception_ptr& failure) noexcept {
  Say(name, FailureReason(failure));
}

void Messages::Progress(const std::string& text) {
  const std::lock_guard lock(mutex_);
  err_ << '\r';
  WriteShown(err_, text);
  if (text.size() < progressWidth_) err_ << std::string(progressWidth_ - text.size(), ' ');
  err_ << std::flush;
  progressWidth_ = std::max(progressWidth_, text.size());
  if (text.empty()) {
    err_ << '\r' << std::flush;
    progressWidth_ = 0;
  }
}

BackgroundSink::BackgroundSink(platform::ByteSink& to) : to_(to) {
  // Without a thread (kept to one, or none to be had) every piece is written at once.
  writer_.Start([this] { Run(); });
}

BackgroundSink::~BackgroundSink() {
  Finish();
}

void BackgroundSink::Write(std::string_view bytes) {
  // Pieces of this size keep the writer's calls few and the two threads both busy.
  constexpr std::size_t kPiece = 1 << 20;
  if (writer_.Size() == 0) {
    to_.Write(bytes);
    failed_ = to_.Failed();
    return;
  }
  filling_.append(bytes);
  if (filling_.size() >= kPiece) HandOver();
}

void BackgroundSink::HandOver() {
  std::unique_lock lock(mutex_);
  // pending_ stays true while the writer is still reading writing_, so swapping before it clears
  // would change the bytes under it. This wait also bounds memory to two pieces.
  changed_.wait(lock, [this] { return !pending_; });
  filling_.swap(writing_);
  pending_ = true;
  changed_.notify_all();
  lock.unlock();
  filling_.clear();
}

void BackgroundSink::Finish() {
  if (writer_.Size() == 0) return;
  if (!filling_.empty()) HandOver();
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    done_ = true;
  }
  changed_.notify_all();
  writer_.Join();
}

void BackgroundSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || done_; });
    if (!pending_) return;
    lock.unlock();
    try {
      to_.Write(writing_);
      failed_ = to_.Failed();
    } catch (...) {
      // Nothing may leave the writer's thread; the output is failed and abandoned instead.
      failed_ = true;
    }
    lock.lock();
    pending_ = false;
    changed_.notify_all();
  }
}

std::string RecordingFiles::DrugName() const {
  return drugPath.empty() ? "" : fs::path(drugPath).filename().string();
}

std::string RecordingFiles::ShownName() const {
  return ControlsAsPictures(fileName);
}

std::string RecordingFiles::ShownDrugName() const {
  return ControlsAsPictures(DrugName());
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

std::string RecorderDirectory(const std::string& dir) {
  const std::string name = platform::FindInDirectory(dir, "Recorder");
  if (name.empty()) return "";
  const std::string path = platform::JoinHostPath(dir, name);
  std::error_code ec;
  return fs::is_directory(path, ec) ? path : "";
}

bool FindRecording(const std::string& dir, const std::string& rec, RecordingFiles& files) {
  std::string path;
  const std::string recorder = RecorderDirectory(dir);
  if (rec.find('/') == std::string::npos && !rec.empty() && !recorder.empty()) {
    // A name as the listing gives it first, a backslash and all (it is part of a host name),
    // then the same without its ".dat" as export's file names have it, then as a DOS-style
    // path below Recorder/.
    for (const std::string& name : {rec, rec + ".dat"}) {
      const std::string found = platform::FindInDirectory(recorder, name);
      if (!found.empty() && IsRegularFile(platform::JoinHostPath(recorder, found))) {
        path = platform::JoinHostPath(recorder, found);
        break;
      }
    }
    if (path.empty()) {
      const std::string inRecorder = InDirectory(dir, "Recorder/" + rec);
      if (IsRegularFile(inRecorder)) path = inRecorder;
    }
    if (path.empty()) path = FindShown(recorder, rec);
  }
  if (path.empty() && IsRegularFile(rec)) path = rec;
  if (path.empty()) return false;
  files.recorderPath = path;
  files.fileName = fs::path(path).filename().string();
  files.drugPath = DrugPathFor(path);
  return true;
}

std::string OpenFailureText(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return SystemText(errno);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!regular) return S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
  return st.st_size == 0 ? "empty" : "cannot be opened";
}

std::string DrugPathFor(const std::string& recorderPath) {
  // Whatever is there by the name (a FIFO, a folder, a dangling link) is its drug data file,
  // so that what is wrong with it can be said rather than taken for a missing file.
  const std::string drug = recording::DrugHostPathFor(recorderPath);
  std::error_code ec;
  return fs::symlink_status(drug, ec).type() == fs::file_type::not_found || ec ? "" : drug;
}

namespace {

bool IsRecorderFileName(std::string_view name) {
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return name.size() > 4 && upper(name[0]) == 'R' && name[name.size() - 4] == '.' &&
         upper(name[name.size() - 3]) == 'D' && upper(name[name.size() - 2]) == 'A' &&
         upper(name[name.size() - 1]) == 'T';
}

// The recorder file of `recorder` whose name is nearest to a name given without a folder (its
// ".dat" may be left out); empty when it names a path or the folder holds none.
std::string NearestRecording(const std::string& recorder, const std::string& rec) {
  if (recorder.empty() || rec.empty() || rec.find('/') != std::string::npos) return {};
  std::vector<std::string> names = platform::EntryNames(recorder);
  std::erase_if(names, [](const std::string& n) { return !IsRecorderFileName(n); });
  std::sort(names.begin(), names.end());  // the first of equals is the same on every host
  const std::vector<std::string_view> candidates(names.begin(), names.end());
  const std::string given = IsRecorderFileName(rec) ? rec : rec + ".dat";
  return std::string(recording::NearestName(given, candidates));
}

}  // namespace

std::string NotFoundText(const std::string& dir, const std::string& rec) {
  const std::string recorder = RecorderDirectory(dir);
  if (rec.find('/') == std::string::npos && !rec.empty() && !recorder.empty()) {
    DIR* listing = ::opendir(recorder.c_str());
    if (listing == nullptr) return "cannot be looked for in " + recorder + ": " + SystemText(errno);
    ::closedir(listing);
    // A name in a folder that can be read but not searched.
    for (const std::string& name : {rec, rec + ".dat"}) {
      const std::string found = platform::FindInDirectory(recorder, name);
      struct stat st {};
      if (!found.empty() && ::stat(platform::JoinHostPath(recorder, found).c_str(), &st) != 0)
        return platform::JoinHostPath(recorder, found) + ": " + SystemText(errno);
    }
  }
  struct stat st {};
  if (::stat(rec.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR)
    return SystemText(errno);
  const std::string nearest = NearestRecording(recorder, rec);
  return nearest.empty() ? "no such recorder file"
                         : "no such recorder file (the nearest is " + nearest + ")";
}

int NoSuchRecording(Messages& messages, const std::string& dir, const std::string& rec) {
  messages.Say(rec + ": " + NotFoundText(dir, rec));
  return 1;
}

bool ReadHeaderOf(const RecordingFiles& files, recording::RecorderHeader& header) {
  platform::ByteFile file;
  std::string bytes(recording::kHeaderSize, '\0');
  return file.OpenHost(files.recorderPath) &&
         file.Read(bytes.data(), bytes.size()) == bytes.size() &&
         recording::DecodeHeader(bytes, header);
}

void SayNoHeader(Messages& messages, const std::string& name, const std::string& hostPath) {
  messages.Say(name + ": " +
               recording::BodyFailureText(recording::BodyFailure::CannotReadHeader, hostPath));
}

std::string ConfigPath(const std::string& dir) {
  const std::string path = InDirectory(dir, "config.asc");
  return IsRegularFile(path) ? path : "";
}

bool ReportBody(const recording::RecorderBody& body, const RecordingFiles& files,
                Messages& messages) {
  if (body.failure == recording::BodyFailure::None) return true;
  messages.Say(files.fileName + ": " +
               recording::BodyFailureText(body.failure, files.recorderPath));
  return false;
}

}  // namespace rectool
