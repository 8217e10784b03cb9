#pragma once
// Strict reading of records from JSON text.
//
// The text is parsed into a tree that remembers where each value and member name stood, so that an error
// found while reading a record still names its line and column. A record is read from an object (members by
// name, in any order; undeclared members are skipped; a declared member given twice is refused) or from an
// array of its values in field order. Errors name their kind: "missing field", "duplicate field",
// "invalid type", "invalid value", "invalid length", "unknown variant".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace vantora::json_read {

struct Member;

struct Node {
  enum class Kind { null, boolean, integer, unsigned_integer, floating, string, array, object };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;            // negative whole numbers
  std::uint64_t unsigned_integer = 0;  // whole numbers from 0 up
  double floating = 0;
  std::string text;
  std::vector<Node> items;        // array elements
  std::vector<Member> members;    // object members in text order (a repeated name is kept twice)
  std::size_t offset = 0;         // byte offset just after the value's first token
  std::size_t end_offset = 0;     // byte offset just after the value (containers: after the closing bracket)
};

struct Member {
  std::string name;
  std::size_t name_offset = 0;  // byte offset just after the member name
  Node value;
};

// Parses one JSON value; white space around it is allowed, anything else after it is refused. The error
// text names the problem with its line and column.
Result<Node> parse(std::string_view text);

// The member of an object with this name, the last one when the name repeats (records refuse a repeat,
// see read_record); nothing when `node` is no object or has no such member.
const Node* find_member(const Node& node, std::string_view name);
Node* find_member(Node& node, std::string_view name);

// An error found while reading a parsed tree; the offset is turned into a line and column at the end.
struct ReadError {
  std::string message;
  std::size_t offset = 0;
};

// The outcome of reading one value: success, or the error and where it stood. Truthy on success.
using ReadStatus = StatusWith<ReadError>;

// "<message> at line L column C" for an offset into `text`.
std::string format_error(std::string_view text, const ReadError& error);

// Error builders with the kinds' fixed wording.
ReadError invalid_type(const Node& node, std::string_view expected);
ReadError invalid_value(const Node& node, std::string_view expected);
ReadError invalid_length(std::size_t length, std::string_view expected, std::size_t offset);
ReadError missing_field(std::string_view name, std::size_t offset);
ReadError duplicate_field(std::string_view name, std::size_t offset);
ReadError unknown_variant(std::string_view value, std::initializer_list<std::string_view> accepted,
                          std::size_t offset);
// Same wording without a position, for values that do not come from JSON text.
std::string unknown_variant_message(std::string_view value, std::initializer_list<std::string_view> accepted);
// How a value shows up in "invalid type" messages, e.g. `string "abc"`, `integer `5``, `map`.
std::string describe(const Node& node);

// Scalar readers.
ReadStatus read_string(const Node& node, std::string& out);
ReadStatus read_bool(const Node& node, bool& out);
ReadStatus read_u64(const Node& node, std::uint64_t& out);
ReadStatus read_i32(const Node& node, std::int32_t& out);
ReadStatus read_int(const Node& node, int& out);

// `null` reads as none; anything else goes through `read`.
template <class T, class Read>
ReadStatus read_optional(const Node& node, std::optional<T>& out, Read read) {
  if (node.kind == Node::Kind::null) {
    out.reset();
    return {};
  }
  T value{};
  if (ReadStatus read_value = read(node, value); !read_value) return read_value;
  out = std::move(value);
  return {};
}

// A JSON array whose elements each go through `read`.
template <class T, class Read>
ReadStatus read_list(const Node& node, std::vector<T>& out, Read read) {
  if (node.kind != Node::Kind::array) return invalid_type(node, "a sequence");
  out.clear();
  out.reserve(node.items.size());
  for (const Node& item : node.items) {
    T value{};
    if (ReadStatus read_item = read(item, value); !read_item) return read_item;
    out.push_back(std::move(value));
  }
  return {};
}

inline ReadStatus read_string_list(const Node& node, std::vector<std::string>& out) {
  return read_list(node, out, read_string);
}

// One field of a record: its JSON member name, whether the object form must carry it, and its reader.
// A field that is not required keeps the record's default value when absent.
template <class R>
struct Field {
  std::string_view name;
  bool required = true;
  std::function<ReadStatus(const Node&, R&)> read;
};

// A record's JSON shape.
template <class R>
struct RecordShape {
  std::string_view description;        // e.g. "struct Job"
  std::string_view array_description;  // e.g. "struct Job with 12 elements"
  std::size_t array_minimum = 0;       // values the array form must hold; the rest take their defaults
  std::vector<Field<R>> fields;        // in field order
};

// Reads a record from its object or array form into `out`, starting from a default-constructed record.
template <class R>
ReadStatus read_record(const Node& node, const RecordShape<R>& shape, R& out) {
  out = R{};
  if (node.kind == Node::Kind::object) {
    std::vector<bool> seen(shape.fields.size(), false);
    for (const Member& member : node.members) {
      std::size_t index = 0;
      while (index < shape.fields.size() && shape.fields[index].name != member.name) ++index;
      if (index == shape.fields.size()) continue;  // undeclared: skipped
      if (seen[index]) return duplicate_field(member.name, member.name_offset);
      seen[index] = true;
      if (ReadStatus read = shape.fields[index].read(member.value, out); !read) return read;
    }
    for (std::size_t index = 0; index < shape.fields.size(); ++index) {
      if (!seen[index] && shape.fields[index].required) {
        return missing_field(shape.fields[index].name, node.end_offset);
      }
    }
    return {};
  }
  if (node.kind == Node::Kind::array) {
    const std::size_t count = node.items.size();
    for (std::size_t index = 0; index < count && index < shape.fields.size(); ++index) {
      if (ReadStatus read = shape.fields[index].read(node.items[index], out); !read) return read;
    }
    if (count < shape.array_minimum) return invalid_length(count, shape.array_description, node.end_offset);
    if (count > shape.fields.size()) return invalid_length(count, "fewer elements in array", node.end_offset);
    return {};
  }
  return invalid_type(node, shape.description);
}

// Parses `text` and reads it with `read` (a callable taking the root node and the record).
template <class R, class Read>
Result<R> read_text(std::string_view text, Read read) {
  Result<Node> root = parse(text);
  if (!root.ok()) return Error{root.error()};
  R out{};
  if (ReadStatus read_root = read(root.value(), out); !read_root) return Error{format_error(text, read_root.error())};
  return out;
}

}  // namespace vantora::json_read
