#pragma once
// Every number the programs show or export is turned into text here, so that the digits follow
// one rule everywhere and never depend on the C library's formatting. There is one way in: a
// Text, to which numbers and other pieces are appended. A table puts its lines into one Text and
// hands it to its output in large pieces; a label is a Text of its own. A writer that lays a
// row's fields out itself has the same conversions as Put functions into its own room; each
// writes its field's bytes and nothing past them. The one rule for what is UTF-8 lives here too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace recording {

class Text {
 public:
  Text() = default;
  Text(const Text& other) { *this = other; }
  Text& operator=(const Text& other) {
    if (this != &other) {
      Clear();
      Append(other.View());
    }
    return *this;
  }
  Text(Text&& other) noexcept { *this = std::move(other); }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      buffer_ = std::move(other.buffer_);
      capacity_ = std::exchange(other.capacity_, 0);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  ~Text() = default;

  // Appends the fixed-point text of v with `decimals` digits after the point (0..20; 0 gives
  // no point), rounded from v's exact binary value; an exact half goes away from zero (4.25L
  // with 1 decimal gives "4.3", 0.125 with 2 gives "0.13"). A magnitude below 1 has "0" before
  // the point; a value < 0 carries "-" (even when it rounds to zero: -0.001 with 2 gives
  // "-0.00"); negative zero has no sign. Any finite magnitude is written in full (1e30f with 1
  // decimal gives all 31 integer digits exactly as the binary value has them). Not finite:
  // "Nan", "+Inf", "-Inf". A decimal count outside 0..20 is taken as the nearer end of that
  // range. The text is right-aligned with blanks in front in a field of at least `width`
  // characters (0 or less: no alignment) and never cut. The value is taken exactly as the
  // argument's type holds it. A long double is taken by reference, so that a value stored a
  // little earlier is read where it lies: a copy made at the call would be read back before its
  // store is done, which costs more than the rest of the work.
  void Fixed(float v, int width, int decimals);
  void Fixed(double v, int width, int decimals);
  void Fixed(const long double& v, int width, int decimals);
  // Appends v in decimal, "-" in front when negative, right-aligned like Fixed.
  void Integer(long long v, int width);
  // Appends v in decimal with zeros in front up to `places` digits: 7 with 2 gives "07".
  void ZeroPadded(unsigned long long v, int places);
  // Appends the shortest text that reads back to v, as PutShortest below has it.
  void Shortest(float v);
  void Shortest(double v);

  void Append(std::string_view text) {
    if (text.empty()) return;  // an empty Text has no room at all to copy into
    std::memcpy(Room(text.size()), text.data(), text.size());
    size_ += text.size();
  }
  // The same for a text of at most 16 bytes, copied in fixed-size moves that overlap rather
  // than by a call: exactly its bytes, nothing past them. The vital-sign table's remembered
  // fields took 1.2x the time through the call.
  void AppendShort(const char* text, std::size_t n) {
    char* to = Room(16);
    if (n >= 8) {
      std::memcpy(to, text, 8);
      std::memcpy(to + n - 8, text + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, text, 4);
      std::memcpy(to + n - 4, text + n - 4, 4);
    } else if (n > 0) {
      to[0] = text[0];
      to[n / 2] = text[n / 2];
      to[n - 1] = text[n - 1];
    }
    size_ += n;
  }
  void Append(char c) {
    *Room(1) = c;
    ++size_;
  }
  void Blanks(std::size_t count) {
    std::memset(Room(count), ' ', count);
    size_ += count;
  }
  // Room for at least `count` more characters, for a caller that writes a row's fields itself
  // in blocks of fixed size; Close then takes everything up to `end` into the text. Nothing
  // else may be appended in between.
  char* Open(std::size_t count) { return Room(count); }
  void Close(const char* end) { size_ = static_cast<std::size_t>(end - buffer_.get()); }
  // Drops everything after the first `length` characters.
  void Cut(std::size_t length) {
    if (length < size_) size_ = length;
  }
  void Clear() { size_ = 0; }
  void Reserve(std::size_t capacity) {
    if (capacity > capacity_) Resize(capacity);
  }

  std::size_t Size() const { return size_; }
  std::string_view View() const { return {buffer_.get(), size_}; }
  std::string String() const { return std::string(View()); }

 private:
  // Where the next `count` characters go; the size is not changed.
  char* Room(std::size_t count) {
    if (capacity_ - size_ < count) Grow(count);
    return buffer_.get() + size_;
  }
  void Grow(std::size_t count);
  void Resize(std::size_t capacity);
  void Put(std::string_view text, int width);
  // The finite value (negative ? -1 : 1) * mantissa * 2^exponent.
  void PutFixed(std::uint64_t mantissa, int exponent, bool negative, int width, int decimals);
  // The same on integers of any size, for what a table's numbers never need.
  void PutExact(std::uint64_t mantissa, int exponent, bool negative, int width, int decimals);
  // n with the point before its last `decimals` digits, when it fits `width`; false otherwise.
  bool PutFitting(std::uint64_t n, int decimals, bool negative, int width);
  // The number that the base-10^19 chunks hold (least significant first), with the point
  // before its last `decimals` digits.
  void PutNumber(const std::uint64_t* chunks, int count, int decimals, bool negative, int width);

  // The text is the first size_ bytes. The room after it is never cleared: a table's piece is
  // a quarter of a megabyte, and clearing it cost a short table more than its numbers did.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A decimal integer on its own.
std::string IntegerText(long long v);

// The Put functions write one field at `at` and give its end. The room they need:
inline constexpr std::size_t kIntegerRoom = 20;   // "-9223372036854775808"
inline constexpr std::size_t kShortestRoom = 24;  // "-2.2250738585072014e-308"
// v in decimal, "-" in front when negative.
char* PutInteger(char* at, long long v);
// The shortest text that reads back to v, in the form std::to_chars(first, last, v) chooses:
// the shorter of the fixed and the exponent form ("72", "0.001", "1e+30", "1.5e-07"), the fixed
// one on a tie; "inf", "-inf", "nan" and "-nan" for the values that are not finite. A double
// has the very bytes of std::to_chars, which writes a whole number in fixed form with the
// digits of its exact binary value. A single is converted as a single: a whole one has its own
// shortest digits and zeros (bits 4cbebc1f give "99999990", not the "99999992" of its binary
// value), and is otherwise as std::to_chars has it.
char* PutShortest(char* at, float v);
char* PutShortest(char* at, double v);

// The length of the UTF-8 sequence that starts at text[at] (1 for ASCII), or 0 where the bytes
// there are not one: a byte that cannot start a sequence, a sequence cut short, one longer than
// its code point needs, a surrogate or a code point above U+10FFFF.
std::size_t Utf8Length(std::string_view text, std::size_t at);

}  // namespace recording
