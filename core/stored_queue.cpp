/*
 * Parses the stored queue text with a quick exact reader first and a general one as fallback. The
 * quick reader makes one forward pass, accepts a fixed key order without blanks, and keeps the
 * source text of each finished job beside the parsed job. Its methods share one cursor and stop at
 * the first mismatch, which may leave outputs half filled, so a result counts only when the whole
 * pass succeeds. A refusal there is no error: the same text then goes to deserialize_snapshot,
 * whose verdict and message are final.
 */
#include "core/stored_queue.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace vantora {
namespace {

// Bytes a string of the writer's form holds as they are: printable ASCII other than the quote and the
// backslash (DEL included: the writer leaves it unescaped). Everything else needs a closer look.
constexpr std::array<bool, 256> plain_bytes = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c) table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return table;
}();

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // the writer uses lower-case digits only
}

// Continuation bytes have the bit form 10xxxxxx: 0xA9 & 0xC0 gives 0x80, while 0xC3 & 0xC0 gives
// 0xC0.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Reads the writer's form and nothing else: every method fails on the first byte that is not what
// serialize_snapshot would have written there.
class WriterFormReader {
 public:
  explicit WriterFormReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool snapshot(StoredQueue& out) {
    if (!literal(R"({"jobs":[)")) return false;
    if (!next_is(']')) {
      do {
        // Marks the job's opening brace; once read_job returns, start to at_ spans exactly the
        // object, without the comma or bracket after it.
        const char* start = at_;
        Job job;
        if (!read_job(job)) return false;
        JobText text;
        if (is_final_status(job.status)) text = std::make_shared<const std::string>(start, at_);
        // Both lists grow together, with a null text for an unfinished job, so index i means the
        // same job in each.
        out.snapshot.jobs.push_back(std::move(job));
        out.job_texts.push_back(std::move(text));
      } while (next_is(','));
      if (!next_is(']')) return false;
    }
    // The chain runs left to right, so its order is the order of the text. The last test refuses
    // anything after the closing brace, even a newline.
    return literal(R"(,"active":)") && boolean(out.snapshot.active) && literal(R"(,"cancelRequested":)") &&
           boolean(out.snapshot.cancelRequested) && literal("}") && at_ == end_;
  }

 private:
  bool read_job(Job& job) {
    std::string action;
    if (!(literal(R"({"id":)") && string(job.id) && literal(R"(,"toolId":)") && string(job.toolId) &&
          literal(R"(,"status":)") && string(job.status) && literal(R"(,"message":)") && string(job.message) &&
          literal(R"(,"logs":[)") && string_list(job.logs) && literal(R"(,"createdAt":)") &&
          unsigned_number(job.createdAt) && literal(R"(,"exitCode":)") && optional_i32(job.exitCode) &&
          literal(R"(,"rebootRequired":)") && boolean(job.rebootRequired) && literal(R"(,"action":)") &&
          string(action))) {
      return false;
    }
    if (action == "install") {
      job.action = JobAction::install;
    } else if (action == "upgrade") {
      job.action = JobAction::upgrade;
    } else if (action == "uninstall") {
      job.action = JobAction::uninstall;
    } else {
      // An unknown action refuses the whole text here and leaves the decision to the strict
      // reader.
      return false;
    }
    return literal(R"(,"targetVersion":)") && optional_string(job.targetVersion) && literal(R"(,"packageId":)") &&
           optional_string(job.packageId) && literal(R"(,"dependsOn":)") && optional_string(job.dependsOn) &&
           literal("}");
  }

  bool next_is(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool literal(std::string_view expected) {
    // The length is compared first so that the view cannot reach past the end. The cursor moves
    // only on a full match, which lets callers try "null" or "true" and then something else at the
    // same place.
    if (static_cast<std::size_t>(end_ - at_) < expected.size() ||
        std::string_view(at_, expected.size()) != expected) {
      return false;
    }
    at_ += expected.size();
    return true;
  }

  bool boolean(bool& out) {
    if (literal("true")) {
      out = true;
      return true;
    }
    out = false;
    return literal("false");
  }

  // Whole numbers as the writer prints them: no sign, no leading zero, within range.
  bool unsigned_number(std::uint64_t& out) {
    if (at_ == end_ || *at_ < '0' || *at_ > '9') return false;
    if (*at_ == '0') {
      ++at_;
      out = 0;
      // A zero must stand alone: "0," passes, "07" is refused.
      return at_ == end_ || *at_ < '0' || *at_ > '9';
    }
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') {
      const auto digit = static_cast<std::uint64_t>(*at_ - '0');
      // Tests for overflow before multiplying. With value 1844674407370955161, digit 5 gives a
      // bound of 1844674407370955161 and passes, reaching the maximum; digit 6 lowers the bound by
      // one and is refused.
      if (value > (max - digit) / 10) return false;
      value = value * 10 + digit;
      ++at_;
    }
    out = value;
    return true;
  }

  bool optional_i32(std::optional<std::int32_t>& out) {
    if (literal("null")) {
      out.reset();
      return true;
    }
    const bool negative = next_is('-');
    if (negative && (at_ == end_ || *at_ == '0')) return false;  // the writer never prints "-0"
    std::uint64_t magnitude = 0;
    if (!unsigned_number(magnitude)) return false;
    // The negative range reaches one further: 2147483648 is allowed after a minus sign, but only
    // 2147483647 without one.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 31 : static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (magnitude > limit) return false;
    // Widened to 64 bits before negating, because 2147483648 itself does not fit in 32 signed bits
    // although its negative does.
    out = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
    return true;
  }

  bool optional_string(std::optional<std::string>& out) {
    if (literal("null")) {
      out.reset();
      return true;
    }
    std::string value;
    if (!string(value)) return false;
    out = std::move(value);
    return true;
  }

  bool string_list(std::vector<std::string>& out) {
    // The caller has already consumed the opening bracket. Values are appended, so `out` must
    // arrive empty; read_job gets a fresh Job for that reason.
    if (next_is(']')) return true;
    do {
      std::string value;
      if (!string(value)) return false;
      out.push_back(std::move(value));
    } while (next_is(','));
    return next_is(']');
  }

  // A string as the writer escapes it: the quote, the backslash and the five controls with short forms
  // by those; the other controls as \u00xx in lower case; everything else, as well-formed UTF-8, as it is.
  bool string(std::string& out) {
    if (!next_is('"')) return false;
    out.clear();
    // Start of the bytes not yet copied. They are appended in one piece at an escape or the
    // closing quote: for ab\ncd, first "ab", then the newline from escape(), then "cd".
    const char* run = at_;
    for (;;) {
      while (at_ != end_ && plain_bytes[static_cast<unsigned char>(*at_)]) ++at_;
      if (at_ == end_) return false;
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        out.append(run, at_);
        ++at_;
        return true;
      }
      if (c == '\\') {
        out.append(run, at_);
        if (!escape(out)) return false;
        run = at_;
        continue;
      }
      // Raw control characters are refused. A valid multi-byte sequence is only stepped over and
      // stays part of the current run.
      if (c < 0x20 || !utf8_sequence()) return false;
    }
  }

  bool escape(std::string& out) {
    ++at_;  // the backslash
    if (at_ == end_) return false;
    const char kind = *at_++;
    switch (kind) {
      case '"': out.push_back('"'); return true;
      case '\\': out.push_back('\\'); return true;
      case 'b': out.push_back('\b'); return true;
      case 'f': out.push_back('\f'); return true;
      case 'n': out.push_back('\n'); return true;
      case 'r': out.push_back('\r'); return true;
      case 't': out.push_back('\t'); return true;
      case 'u': break;
      default: return false;
    }
    if (end_ - at_ < 4 || at_[0] != '0' || at_[1] != '0') return false;
    const int high = hex_value(at_[2]);
    const int low = hex_value(at_[3]);
    // Only 0x00 to 0x1F are accepted in this form: "001f" gives 1 * 16 + 15 = 31, while "0020" is
    // refused because a space is written as itself.
    if (high < 0 || high > 1 || low < 0) return false;
    const char control = static_cast<char>(high * 16 + low);
    // Controls with a short form are always written short.
    if (control == '\b' || control == '\f' || control == '\n' || control == '\r' || control == '\t') return false;
    out.push_back(control);
    at_ += 4;
    return true;
  }

  // Steps over one well-formed multi-byte UTF-8 sequence: no overlong forms, no surrogates, nothing past
  // U+10FFFF. The writer and the strict reader both refuse anything else.
  bool utf8_sequence() {
    const auto lead = static_cast<unsigned char>(*at_);
    std::size_t length = 0;
    // Bounds for the second byte, narrowed for four leads. E0 needs at least A0 and F0 at least
    // 90, or the form would be overlong; ED stops at 9F, before the surrogates at U+D800; F4 stops
    // at 8F, which ends at U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 are left out as leads because they could only encode characters below U+0080,
    // which fit in one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Must come before at_[1] is read, since the text may end in the middle of a sequence.
    if (static_cast<std::size_t>(end_ - at_) < length) return false;
    const auto second = static_cast<unsigned char>(at_[1]);
    if (second < low || second > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (!is_continuation(static_cast<unsigned char>(at_[i]))) return false;
    }
    at_ += length;
    return true;
  }

  // Both point into the caller's text, which therefore has to outlive the reader.
  const char* at_;
  const char* end_;
};

}  // namespace

std::optional<StoredQueue> read_writer_form(std::string_view text) {
  StoredQueue out;
  // Jobs already read before a mismatch are dropped with `out`, so a caller gets the whole queue
  // or nothing.
  if (!WriterFormReader(text).snapshot(out)) return std::nullopt;
  return out;
}

Result<StoredQueue> read_stored_row(std::string_view text) {
  if (std::optional<StoredQueue> fast = read_writer_form(text)) return std::move(*fast);
  Result<Snapshot> strict = deserialize_snapshot(text);
  if (!strict) return Error{strict.error()};
  // On this path job_texts stays empty even when there are jobs, so its size must be checked
  // before it is indexed alongside them.
  return StoredQueue{std::move(strict).value(), {}};
}

}  // namespace vantora
