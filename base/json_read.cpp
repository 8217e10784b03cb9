/*
 * Turns JSON text into a tree of nodes that know their byte positions, and converts single nodes
 * into C++ scalars or worded errors. nlohmann's SAX parser pulls characters through an iterator
 * that writes its progress into a counter local to parse, and the tree builder reads that counter
 * during an event, before the parser moves on. A builder callback that returns false stops the
 * parse; finish then yields the tree or one error text. The scalar readers work on the finished
 * tree and return errors with a byte offset, which format_error later turns into a line and
 * column.
 */
#include "base/json_read.hpp"

#include <cstdio>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

namespace vantora::json_read {

namespace {

using json = nlohmann::json;

// Nesting deeper than this is refused: no record of ours comes near it, and a hand-edited file with a
// million brackets must not exhaust the stack when the tree is walked or freed.
constexpr std::size_t max_depth = 128;

// A character iterator that publishes how many bytes the parser has taken so far, so the tree builder
// knows where each value stood.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator() = default;
  // Copies share the counter through the pointer, so the count survives the parser copying its
  // iterator. A null pointer gives an iterator that counts nothing, as the end of the range needs.
  CountingIterator(const char* base, const char* at, std::size_t* consumed)
      : base_(base), at_(at), consumed_(consumed) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    if (consumed_ != nullptr) *consumed_ = static_cast<std::size_t>(at_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  // Only the address counts, so the counting iterator equals the non-counting end once it arrives
  // there.
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* base_ = nullptr;
  const char* at_ = nullptr;
  std::size_t* consumed_ = nullptr;
};

bool is_number_character(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Builds the position-aware tree from the parser's events.
class TreeBuilder {
 public:
  // Both the text and the counter are borrowed and must outlive the builder.
  TreeBuilder(std::string_view text, const std::size_t* consumed) : text_(text), consumed_(consumed) {}

  bool null() { return add_scalar(Node{}); }
  bool boolean(bool value) {
    Node node;
    node.kind = Node::Kind::boolean;
    node.boolean = value;
    return add_scalar(std::move(node));
  }
  bool number_integer(json::number_integer_t value) {
    Node node;
    // The parser reports "-0" as the signed integer 0, so zero is moved to the unsigned kind here.
    // That leaves only negative numbers in the integer kind, which read_u64 and read_i32 rely on.
    if (value >= 0) {
      node.kind = Node::Kind::unsigned_integer;
      node.unsigned_integer = static_cast<std::uint64_t>(value);
    } else {
      node.kind = Node::Kind::integer;
      node.integer = value;
    }
    return add_number(std::move(node));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    Node node;
    node.kind = Node::Kind::unsigned_integer;
    node.unsigned_integer = value;
    return add_number(std::move(node));
  }
  bool number_float(json::number_float_t value, const json::string_t&) {
    Node node;
    node.kind = Node::Kind::floating;
    node.floating = value;
    return add_number(std::move(node));
  }
  bool string(json::string_t& value) {
    Node node;
    node.kind = Node::Kind::string;
    node.text = std::move(value);
    return add_scalar(std::move(node));
  }
  // The library's event interface demands this callback, though JSON text has no binary values.
  bool binary(json::binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(Node::Kind::object); }
  // The name waits here until its value arrives; place then joins the two into one member.
  bool key(json::string_t& name) {
    pending_name_ = std::move(name);
    pending_name_offset_ = position();
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Node::Kind::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string&, const json::exception& error) {
    // The library's text reads "[json.exception.parse_error.101] parse error at line 1, column 5: <what>";
    // keep <what> and add our own position note so every reader error looks alike.
    std::string what = error.what();
    const std::size_t column = what.find("column ");
    // The search starts at "column " so that it finds the colon ending the position note. A text
    // without ": " after that point is kept whole.
    const std::size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
    if (colon != std::string::npos) what = what.substr(colon + 2);
    error_ = ReadError{what, position};
    return false;
  }

  Result<Node> finish(bool parsed) {
    // A refused parse without a message still has to give an error text, because an empty message
    // stands for "no error" in this class.
    if (!parsed || !error_.message.empty()) {
      if (error_.message.empty()) error_ = ReadError{"invalid JSON", position()};
      return Error{format_error(text_, error_)};
    }
    return std::move(root_);
  }

 private:
  std::size_t position() const { return *consumed_; }

  bool fail(std::string message) {
    error_ = ReadError{std::move(message), position()};
    return false;
  }

  // The parser reads one character past a number before it knows the number has ended.
  std::size_t number_end() const {
    // In "[12,3]" the counter stands at 4 when 12 is reported, since the comma has been taken too;
    // the step back gives 3. At the end of the text there is no extra character and nothing is
    // subtracted. Without the step, a number followed by a newline would be reported on the next
    // line.
    std::size_t at = position();
    if (at > 0 && at <= text_.size() && !is_number_character(text_[at - 1])) --at;
    return at;
  }

  bool add_number(Node node) {
    node.offset = node.end_offset = number_end();
    return place(std::move(node)) != nullptr;
  }

  bool add_scalar(Node node) {
    node.offset = node.end_offset = position();
    return place(std::move(node)) != nullptr;
  }

  // Puts a finished or freshly opened value into its parent (or makes it the root).
  Node* place(Node node) {
    if (open_.empty()) {
      root_ = std::move(node);
      return &root_;
    }
    // The returned pointer goes into the parent's vector and holds until that vector grows again.
    Node& parent = *open_.back();
    if (parent.kind == Node::Kind::array) {
      parent.items.push_back(std::move(node));
      return &parent.items.back();
    }
    // Taking the name now matters for nested objects: in {"a":{"b":1}} the inner object is placed
    // under "a" before the key "b" overwrites the pending name.
    parent.members.push_back(Member{std::move(pending_name_), pending_name_offset_, std::move(node)});
    pending_name_.clear();
    return &parent.members.back().value;
  }

  bool open(Node::Kind kind) {
    // The check runs before the push, so 128 nested containers are accepted and the 129th stops
    // the parse.
    if (open_.size() >= max_depth) return fail("recursion limit exceeded");
    Node node;
    node.kind = kind;
    node.offset = position();
    // Only the innermost open container grows, so pointers to its ancestors stay valid.
    open_.push_back(place(std::move(node)));
    return true;
  }

  bool close() {
    // The parser reports an end only for a container it has started, so the stack is not empty
    // here.
    open_.back()->end_offset = position();
    open_.pop_back();
    return true;
  }

  std::string_view text_;
  const std::size_t* consumed_;
  Node root_;
  // Path from the root to the innermost open container; empty before the first container and after
  // the last one closes.
  std::vector<Node*> open_;
  std::string pending_name_;
  std::size_t pending_name_offset_ = 0;
  ReadError error_;
};

// Invalid UTF-8 is replaced instead of making dump throw, so building an error message cannot fail
// on it. Letters outside ASCII stay readable because escaping is off.
std::string json_quoted(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Six significant digits at most: 2.5 gives "2.5", 3.0 gives "3" and 1234567.0 gives
// "1.23457e+06".
std::string number_text(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace

Result<Node> parse(std::string_view text) {
  std::size_t consumed = 0;
  TreeBuilder builder(text, &consumed);
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // Only the first iterator carries the counter. Strict mode makes the parser demand the end of
  // the text after the value, and empty text is a parse error.
  const bool parsed = json::sax_parse(CountingIterator(begin, begin, &consumed),
                                      CountingIterator(begin, end, nullptr), &builder,
                                      json::input_format_t::json, /*strict=*/true, /*ignore_comments=*/false);
  return builder.finish(parsed);
}

const Node* find_member(const Node& node, std::string_view name) {
  if (node.kind != Node::Kind::object) return nullptr;
  // Walking backwards makes the last of several equal names win.
  for (auto member = node.members.rbegin(); member != node.members.rend(); ++member) {
    if (member->name == name) return &member->value;
  }
  return nullptr;
}

Node* find_member(Node& node, std::string_view name) {
  // Dropping const is sound because the caller passed a node it may change.
  return const_cast<Node*>(find_member(static_cast<const Node&>(node), name));
}

std::string format_error(std::string_view text, const ReadError& error) {
  // An offset past the end is clamped, so the loop stays inside the text.
  const std::size_t offset = std::min(error.offset, text.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // Offsets stand just after a token, so the column is the 1-based place of the token's last byte.
  // For a 5 ending at offset 10 on a line that starts at offset 2, it is column 8. Columns count
  // bytes, so a letter of two bytes takes two.
  return error.message + " at line " + std::to_string(line) + " column " + std::to_string(offset - line_start);
}

std::string describe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::null: return "null";
    case Node::Kind::boolean: return std::string("boolean `") + (node.boolean ? "true" : "false") + "`";
    case Node::Kind::integer: return "integer `" + std::to_string(node.integer) + "`";
    case Node::Kind::unsigned_integer: return "integer `" + std::to_string(node.unsigned_integer) + "`";
    case Node::Kind::floating: return "floating point `" + number_text(node.floating) + "`";
    case Node::Kind::string: return "string " + json_quoted(node.text);
    case Node::Kind::array: return "sequence";
    case Node::Kind::object: return "map";
  }
  return "value";
}

// For a value of the wrong kind; invalid_value is for a number of the right kind outside the
// target's range. For a container the position is just after its opening bracket.
ReadError invalid_type(const Node& node, std::string_view expected) {
  return ReadError{"invalid type: " + describe(node) + ", expected " + std::string(expected), node.offset};
}

ReadError invalid_value(const Node& node, std::string_view expected) {
  return ReadError{"invalid value: " + describe(node) + ", expected " + std::string(expected), node.offset};
}

ReadError invalid_length(std::size_t length, std::string_view expected, std::size_t offset) {
  return ReadError{"invalid length " + std::to_string(length) + ", expected " + std::string(expected), offset};
}

ReadError missing_field(std::string_view name, std::size_t offset) {
  return ReadError{"missing field `" + std::string(name) + "`", offset};
}

ReadError duplicate_field(std::string_view name, std::size_t offset) {
  return ReadError{"duplicate field `" + std::string(name) + "`", offset};
}

// Names are listed in the caller's order, as in "unknown variant `x`, expected one of `a`, `b`".
std::string unknown_variant_message(std::string_view value, std::initializer_list<std::string_view> accepted) {
  std::string message = "unknown variant `" + std::string(value) + "`, expected one of ";
  bool first = true;
  for (std::string_view name : accepted) {
    if (!first) message += ", ";
    message += '`';
    message += name;
    message += '`';
    first = false;
  }
  return message;
}

ReadError unknown_variant(std::string_view value, std::initializer_list<std::string_view> accepted,
                          std::size_t offset) {
  return ReadError{unknown_variant_message(value, accepted), offset};
}

// Like the other scalar readers, leaves `out` untouched on failure.
ReadStatus read_string(const Node& node, std::string& out) {
  if (node.kind != Node::Kind::string) return invalid_type(node, "a string");
  out = node.text;
  return {};
}

ReadStatus read_bool(const Node& node, bool& out) {
  if (node.kind != Node::Kind::boolean) return invalid_type(node, "a boolean");
  out = node.boolean;
  return {};
}

ReadStatus read_u64(const Node& node, std::uint64_t& out) {
  if (node.kind == Node::Kind::unsigned_integer) {
    out = node.unsigned_integer;
    return {};
  }
  // A negative number has the right kind but not the range, so it gets the other wording. A
  // fraction, or 5.0, falls through to the type error.
  if (node.kind == Node::Kind::integer) return invalid_value(node, "u64");
  return invalid_type(node, "u64");
}

ReadStatus read_i32(const Node& node, std::int32_t& out) {
  constexpr auto low = std::numeric_limits<std::int32_t>::min();
  constexpr auto high = std::numeric_limits<std::int32_t>::max();
  if (node.kind == Node::Kind::unsigned_integer) {
    // The limit is widened to unsigned 64 bits so that both sides compare as unsigned; 2147483647
    // passes and 2147483648 is refused.
    if (node.unsigned_integer > static_cast<std::uint64_t>(high)) return invalid_value(node, "i32");
    out = static_cast<std::int32_t>(node.unsigned_integer);
    return {};
  }
  if (node.kind == Node::Kind::integer) {
    // Only the lower bound needs a check, since this kind holds negative numbers: -2147483648
    // passes, -2147483649 does not.
    if (node.integer < low) return invalid_value(node, "i32");
    out = static_cast<std::int32_t>(node.integer);
    return {};
  }
  return invalid_type(node, "i32");
}

ReadStatus read_int(const Node& node, int& out) {
  // Goes through a 32-bit variable, so the accepted range is that of read_i32 whatever the width
  // of int.
  std::int32_t value = 0;
  if (ReadStatus read = read_i32(node, value); !read) return read;
  out = value;
  return {};
}

}  // namespace vantora::json_read
