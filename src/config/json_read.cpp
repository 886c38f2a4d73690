#include "config/json_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "config/json.h"

namespace vantrel::config {

namespace {

using base::Error;
using base::Status;
using Json = nlohmann::json;

std::string ChildPath(const std::string& where, std::string_view key) {
  if (where.empty()) {
    return std::string(key);
  }
  std::string out = where;
  out += '.';
  out += key;
  return out;
}

std::string IndexPath(const std::string& where, std::size_t i) {
  return where + "[" + std::to_string(i) + "]";
}

bool KeyIs(std::string_view key, std::string_view name) { return base::EqualFoldAscii(key, name); }

// Refuses nesting deeper than `max_depth` before the reader sees the text. On the way it counts the
// elements of every array and object, in the order they open, so that each list is sized once instead
// of growing (a list of half a million numbers would otherwise be moved twenty times). The counts are
// hints: malformed text, which the reader then refuses, may give wrong ones, never more than the text
// has bytes.
Status ScanContainers(std::string_view text, int max_depth, std::vector<std::uint32_t>& counts) {
  struct Open {
    std::size_t slot;
    bool any;
  };
  std::vector<Open> open;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      continue;
    }
    const bool closes = c == ']' || c == '}';
    if (!open.empty() && !closes) {
      open.back().any = true;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (static_cast<int>(open.size()) >= max_depth) {
        return Error(base::Format("json: exceeded max depth %d", {max_depth}));
      }
      open.push_back({counts.size(), false});
      counts.push_back(0);
    } else if (closes) {
      if (!open.empty()) {
        counts[open.back().slot] += open.back().any ? 1 : 0;
        open.pop_back();
      }
    } else if (c == ',' && !open.empty()) {
      ++counts[open.back().slot];
    }
  }
  return {};
}

// What a value is read into.
enum class Slot : std::uint8_t {
  kSkip,  // an unknown member: read and dropped
  // Records: members matched by name without regard to letter case, unknown ones skipped. Null leaves
  // the record as it is.
  kConfig,
  kGlobal,
  kOSD,
  kRule,
  kAction,
  kTrigger,  // the flattened trigger: "type" in exact case, every other member a parameter
  // Lists of records: null makes the list absent, an array replaces it.
  kRules,
  kConditions,
  kActions,
  kParams,  // an action's parameter map: null makes it absent, an object replaces it
  kParam,   // any JSON value as a parameter; numbers become doubles
  // Scalars: null leaves them as they are.
  kInt,
  kBool,
  kString,
};

std::string_view TypeName(Slot slot) {
  switch (slot) {
    case Slot::kConfig:
      return "Config";
    case Slot::kGlobal:
      return "GlobalConfig";
    case Slot::kOSD:
      return "OSDConfig";
    case Slot::kRule:
      return "Rule";
    case Slot::kAction:
      return "ActionConfig";
    case Slot::kTrigger:
    case Slot::kParams:
      return "object";
    case Slot::kRules:
    case Slot::kConditions:
    case Slot::kActions:
      return "list";
    case Slot::kInt:
      return "integer";
    case Slot::kBool:
      return "bool";
    case Slot::kString:
      return "string";
    default:
      return "value";
  }
}

using RuleList = Nullable<std::vector<Rule>>;
using ActionList = Nullable<std::vector<ActionConfig>>;
using ConditionList = std::vector<ConditionConfig>;

// A member of a record: its name (matched without regard to letter case), what its value is read as,
// and where in the record it goes.
struct Field {
  std::string_view name;
  Slot slot;
  void* (*in)(void* record);
};

template <typename Member>
struct MemberPointer;
template <typename Record, typename Value>
struct MemberPointer<Value Record::*> {
  using RecordType = Record;
};

template <auto kMember>
void* FieldIn(void* record) {
  using Record = typename MemberPointer<decltype(kMember)>::RecordType;
  return &(static_cast<Record*>(record)->*kMember);
}

constexpr Field kConfigFields[] = {
    {"version", Slot::kInt, FieldIn<&Config::version>},
    {"global", Slot::kGlobal, FieldIn<&Config::global>},
    {"rules", Slot::kRules, FieldIn<&Config::rules>},
};
constexpr Field kGlobalFields[] = {
    {"enabled", Slot::kBool, FieldIn<&GlobalConfig::enabled>},
    {"notify", Slot::kBool, FieldIn<&GlobalConfig::notify>},
    {"theme", Slot::kString, FieldIn<&GlobalConfig::theme>},
    {"log_level", Slot::kString, FieldIn<&GlobalConfig::log_level>},
    {"osd", Slot::kOSD, FieldIn<&GlobalConfig::osd>},
};
constexpr Field kOSDFields[] = {
    {"position", Slot::kString, FieldIn<&OSDConfig::position>},
    {"margin", Slot::kInt, FieldIn<&OSDConfig::margin>},
};
constexpr Field kRuleFields[] = {
    {"id", Slot::kString, FieldIn<&Rule::id>},
    {"name", Slot::kString, FieldIn<&Rule::name>},
    {"enabled", Slot::kBool, FieldIn<&Rule::enabled>},
    {"notify", Slot::kBool, FieldIn<&Rule::notify>},
    {"priority", Slot::kInt, FieldIn<&Rule::priority>},
    {"trigger", Slot::kTrigger, FieldIn<&Rule::trigger>},
    {"conditions", Slot::kConditions, FieldIn<&Rule::conditions>},
    {"actions", Slot::kActions, FieldIn<&Rule::actions>},
    {"cooldown_ms", Slot::kInt, FieldIn<&Rule::cooldown_ms>},
    {"fullscreen", Slot::kString, FieldIn<&Rule::fullscreen>},
};
constexpr Field kActionFields[] = {
    {"type", Slot::kString, FieldIn<&ActionConfig::type>},
    {"params", Slot::kParams, FieldIn<&ActionConfig::params>},
};

// The members of the records read by name; empty for every other slot.
std::span<const Field> FieldsOf(Slot slot) {
  switch (slot) {
    case Slot::kConfig:
      return kConfigFields;
    case Slot::kGlobal:
      return kGlobalFields;
    case Slot::kOSD:
      return kOSDFields;
    case Slot::kRule:
      return kRuleFields;
    case Slot::kAction:
      return kActionFields;
    default:
      return {};
  }
}

// Decodes the records straight from the JSON reader's events, in one pass and without building a
// document first. Members are taken in document order, so of two spellings of one member the later
// wins. The first wrong type is remembered and the rest of the text is still read, so that a syntax
// error anywhere is what gets reported. Open objects and lists are addressed by pointer: only the
// innermost one ever grows, and none of its elements is open then, so growing it moves nothing that a
// pointer refers to.
class Reader {
 public:
  Reader(Slot root, void* target, std::vector<std::uint32_t> sizes, ReadProblem* problem)
      : root_{root, target}, sizes_(std::move(sizes)), problem_(problem) {}

  // Where the reader stopped on a syntax error, in bytes read.
  std::size_t syntax_offset() const { return syntax_offset_; }
  const std::string& syntax() const { return syntax_; }

  Status Finish(bool parsed) {
    if (!parsed) {
      return Error(syntax_);
    }
    if (type_error_) {
      return *type_error_;
    }
    return {};
  }

  bool null() {
    const Target t = Take();
    switch (t.slot) {
      case Slot::kTrigger:
        *static_cast<TriggerConfig*>(t.p) = TriggerConfig{};
        break;
      case Slot::kRules:
        *static_cast<RuleList*>(t.p) = RuleList{};
        break;
      case Slot::kConditions:
        *static_cast<ConditionList*>(t.p) = ConditionList{};
        break;
      case Slot::kActions:
        *static_cast<ActionList*>(t.p) = ActionList{};
        break;
      case Slot::kParams:
        *static_cast<Nullable<Params>*>(t.p) = Nullable<Params>{};
        break;
      case Slot::kParam:
        *static_cast<ParamValue*>(t.p) = nullptr;
        break;
      default:
        break;
    }
    return true;
  }

  bool boolean(bool v) {
    const Target t = Take();
    switch (t.slot) {
      case Slot::kSkip:
        return true;
      case Slot::kBool:
        *static_cast<bool*>(t.p) = v;
        return true;
      case Slot::kParam:
        *static_cast<ParamValue*>(t.p) = v;
        return true;
      default:
        return Mismatch(t.slot, "bool");
    }
  }

  bool number_integer(Json::number_integer_t v) {
    const Target t = Take();
    switch (t.slot) {
      case Slot::kSkip:
        return true;
      case Slot::kInt:
        *static_cast<std::int64_t*>(t.p) = v;
        return true;
      case Slot::kParam:
        *static_cast<ParamValue*>(t.p) = static_cast<double>(v);
        return true;
      default:
        return Mismatch(t.slot, "number " + std::to_string(v));
    }
  }

  bool number_unsigned(Json::number_unsigned_t v) {
    const Target t = Take();
    switch (t.slot) {
      case Slot::kSkip:
        return true;
      case Slot::kInt:
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          break;
        }
        *static_cast<std::int64_t*>(t.p) = static_cast<std::int64_t>(v);
        return true;
      case Slot::kParam:
        *static_cast<ParamValue*>(t.p) = static_cast<double>(v);
        return true;
      default:
        break;
    }
    return Mismatch(t.slot, "number " + std::to_string(v));
  }

  bool number_float(Json::number_float_t v, const Json::string_t& written) {
    const Target t = Take();
    switch (t.slot) {
      case Slot::kSkip:
        return true;
      case Slot::kParam:
        if (!std::isfinite(v)) {
          if (problem_ != nullptr && !failed_) {
            problem_->what = ReadProblem::What::kOutOfRange;
            problem_->field = where();
          }
          return Fail(Error(base::Format("json: number out of range in field %s", {where()})));
        }
        *static_cast<ParamValue*>(t.p) = v;
        return true;
      default:
        return Mismatch(t.slot, "number " + written);
    }
  }

  bool string(Json::string_t& v) {
    const Target t = Take();
    switch (t.slot) {
      case Slot::kSkip:
        return true;
      case Slot::kString:
        *static_cast<std::string*>(t.p) = std::move(v);
        return true;
      case Slot::kParam:
        *static_cast<ParamValue*>(t.p) = std::move(v);
        return true;
      default:
        return Mismatch(t.slot, "string");
    }
  }

  bool binary(Json::binary_t& /*v*/) { return true; }  // the text reader never produces binary values

  bool start_object(std::size_t /*unknown*/) {
    const std::uint32_t size = TakeSize();
    if (skipping()) {
      return true;
    }
    const Target t = Next();
    switch (t.slot) {
      case Slot::kSkip:
        skip_depth_ = 1;
        return true;
      case Slot::kConfig:
      case Slot::kGlobal:
      case Slot::kOSD:
      case Slot::kRule:
      case Slot::kAction:
        break;
      case Slot::kTrigger:
        *static_cast<TriggerConfig*>(t.p) = TriggerConfig{};
        break;
      case Slot::kParams:
        *static_cast<Nullable<Params>*>(t.p) = Nullable<Params>(Params{}, true);
        break;
      case Slot::kParam:
        *static_cast<ParamValue*>(t.p) = ParamValue::object();
        break;
      default:
        return Mismatch(t.slot, "object");
    }
    Frame& f = Open(t, false);
    if (size > kFewMembers &&
        (t.slot == Slot::kTrigger || t.slot == Slot::kParams || t.slot == Slot::kParam)) {
      f.pending.emplace();
      f.pending->reserve(size);
    }
    return true;
  }

  bool key(Json::string_t& k) {
    if (quiet()) {
      return true;
    }
    Frame& f = top();
    // A held-back parameter carries its own name (see MemberName).
    if (f.pending && !(f.slot == Slot::kTrigger && k == "type")) {
      f.next = {Slot::kParam, &f.pending->emplace_back(k, nullptr).second};
      return true;
    }
    f.key.assign(k);
    f.next = {Slot::kSkip, nullptr};
    const auto param = [&](auto& map) {
      ParamValue& v = map[k];
      v = nullptr;  // a later member of the same name replaces the earlier one
      f.next = {Slot::kParam, &v};
    };
    for (const Field& field : FieldsOf(f.slot)) {
      if (KeyIs(k, field.name)) {
        f.next = {field.slot, field.in(f.p)};
        return true;
      }
    }
    switch (f.slot) {
      case Slot::kTrigger: {
        auto* t = static_cast<TriggerConfig*>(f.p);
        if (k == "type") {  // only the exact spelling names the kind
          f.next = {Slot::kString, &t->type};
        } else {
          param(t->params);
        }
        break;
      }
      case Slot::kParams:
        param(*static_cast<Nullable<Params>*>(f.p));
        break;
      case Slot::kParam:
        param(static_cast<ParamValue*>(f.p)->get_ref<ParamValue::object_t&>());
        break;
      default:
        break;
    }
    return true;
  }

  bool end_object() {
    if (!quiet() && top().pending) {
      Frame& f = top();
      switch (f.slot) {
        case Slot::kTrigger:
          Fill(*f.pending, static_cast<TriggerConfig*>(f.p)->params);
          break;
        case Slot::kParams:
          Fill(*f.pending, *static_cast<Nullable<Params>*>(f.p));
          break;
        case Slot::kParam:
          Fill(*f.pending, static_cast<ParamValue*>(f.p)->get_ref<ParamValue::object_t&>());
          break;
        default:
          break;
      }
    }
    return Close();
  }

  bool start_array(std::size_t /*unknown*/) {
    const std::uint32_t size = TakeSize();
    if (skipping()) {
      return true;
    }
    const Target t = Next();
    switch (t.slot) {
      case Slot::kSkip:
        skip_depth_ = 1;
        return true;
      case Slot::kRules: {
        auto* list = static_cast<RuleList*>(t.p);
        *list = RuleList({}, true);
        list->reserve(size);
        break;
      }
      case Slot::kConditions: {
        auto* list = static_cast<ConditionList*>(t.p);
        *list = ConditionList{};
        list->reserve(size);
        break;
      }
      case Slot::kActions: {
        auto* list = static_cast<ActionList*>(t.p);
        *list = ActionList({}, true);
        list->reserve(size);
        break;
      }
      case Slot::kParam: {
        auto* v = static_cast<ParamValue*>(t.p);
        *v = ParamValue::array();
        v->get_ref<ParamValue::array_t&>().reserve(size);
        break;
      }
      default:
        return Mismatch(t.slot, "array");
    }
    Open(t, true);
    return true;
  }

  bool end_array() { return Close(); }

  bool parse_error(std::size_t position, const std::string& /*token*/, const nlohmann::detail::exception& e) {
    syntax_ = e.what();
    syntax_offset_ = position;
    return false;
  }

 private:
  struct Target {
    Slot slot;
    void* p;
  };

  // An open object or list.
  struct Frame {
    Slot slot = Slot::kSkip;
    void* p = nullptr;
    bool array = false;
    std::size_t count = 0;              // elements begun (lists)
    std::string key;                    // the member being read (objects)
    Target next{Slot::kSkip, nullptr};  // what that member's value is read into
    // The parameters of a large object, held back until it closes (see fill).
    std::optional<std::vector<std::pair<std::string, ParamValue>>> pending;
  };

  // Objects of more members than this collect their parameters first.
  static constexpr std::uint32_t kFewMembers = 32;

  // A member's place in the sorted order: the first eight bytes of its name as a number, and where it
  // stood in the object.
  struct Order {
    std::uint64_t prefix;
    std::uint32_t index;
  };

  // Sorts by prefix, one byte at a time from the last (a byte the same in all is skipped), keeping the
  // document order among equal prefixes.
  static void SortByPrefix(std::vector<Order>& order) {
    std::vector<Order> sorted(order.size());
    for (int shift = 0; shift < 64; shift += 8) {
      std::array<std::size_t, 256> start{};
      for (const Order& o : order) {
        ++start[(o.prefix >> shift) & 0xFFU];
      }
      if (std::find(start.begin(), start.end(), order.size()) != start.end()) {
        continue;
      }
      std::size_t at = 0;
      for (std::size_t& n : start) {
        at += std::exchange(n, at);
      }
      for (const Order& o : order) {
        sorted[start[(o.prefix >> shift) & 0xFFU]++] = o;
      }
      order.swap(sorted);
    }
  }

  // Puts the parameters of a closed object into its empty map. Inserting them in document order would
  // search the map for each, comparing whole names at every step; sorted first (by their first eight
  // bytes, then by whole name where those are equal), they go in at the end one by one. Of two members
  // of one name the later wins.
  template <typename Map>
  static void Fill(std::vector<std::pair<std::string, ParamValue>>& members, Map& map) {
    std::vector<Order> order(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
      const std::string& name = members[i].first;
      std::uint64_t prefix = 0;
      for (std::size_t b = 0; b < 8; ++b) {
        prefix = (prefix << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0U);
      }
      order[i] = {prefix, static_cast<std::uint32_t>(i)};
    }
    SortByPrefix(order);
    const auto name = [&](const Order& o) -> const std::string& { return members[o.index].first; };
    for (auto run = order.begin(); run != order.end();) {
      const auto end =
          std::find_if(run, order.end(), [&](const Order& o) { return o.prefix != run->prefix; });
      if (end - run > 1) {
        std::stable_sort(run, end, [&](const Order& a, const Order& b) { return name(a) < name(b); });
      }
      run = end;
    }
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i + 1 < order.size() && order[i + 1].prefix == order[i].prefix &&
          name(order[i + 1]) == name(order[i])) {
        continue;
      }
      auto& [key, value] = members[order[i].index];
      map.emplace_hint(map.end(), std::move(key), std::move(value));
    }
  }

  // After the first error, and inside a skipped value, events only keep count of the nesting.
  bool skipping() {
    if (failed_ || skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    return false;
  }
  bool quiet() const { return failed_ || skip_depth_ > 0; }

  bool Close() {
    if (skip_depth_ > 0) {
      --skip_depth_;
    } else if (!failed_) {
      top().pending.reset();
      --depth_;
    }
    return true;
  }

  Frame& top() { return frames_[depth_ - 1]; }

  Frame& Open(const Target& t, bool array) {
    if (depth_ == frames_.size()) {
      frames_.emplace_back();
    }
    Frame& f = frames_[depth_++];
    f.slot = t.slot;
    f.p = t.p;
    f.array = array;
    f.count = 0;
    f.next = {Slot::kSkip, nullptr};
    return f;
  }

  // What the value that begins now is read into: kSkip after an error and inside a skipped value.
  Target Take() { return quiet() ? Target{Slot::kSkip, nullptr} : Next(); }

  // What the value that begins now is read into; a list gets its new element here.
  Target Next() {
    if (depth_ == 0) {
      return root_;
    }
    Frame& f = top();
    if (!f.array) {
      return f.next;
    }
    ++f.count;
    switch (f.slot) {
      case Slot::kRules:
        return {Slot::kRule, &static_cast<RuleList*>(f.p)->emplace_back()};
      case Slot::kConditions:
        return {Slot::kAction, &static_cast<ConditionList*>(f.p)->emplace_back()};
      case Slot::kActions:
        return {Slot::kAction, &static_cast<ActionList*>(f.p)->emplace_back()};
      case Slot::kParam:
        return {Slot::kParam, &static_cast<ParamValue*>(f.p)->get_ref<ParamValue::array_t&>().emplace_back()};
      default:
        return {Slot::kSkip, nullptr};
    }
  }

  // The counted size of the container that opens now.
  std::uint32_t TakeSize() { return next_size_ < sizes_.size() ? sizes_[next_size_++] : 0; }

  // The name of the member being read in an open object.
  static const std::string& MemberName(const Frame& f) {
    return f.pending && f.next.slot == Slot::kParam ? f.pending->back().first : f.key;
  }

  // Where the value that begins now sits, as "rules[1].trigger.x".
  std::string where() const {
    std::string out;
    for (std::size_t i = 0; i < depth_; ++i) {
      const Frame& f = frames_[i];
      out = f.array ? IndexPath(out, f.count - 1) : ChildPath(out, MemberName(f));
    }
    return out;
  }

  bool Mismatch(Slot slot, const std::string& kind) {
    const std::string at = where();
    if (problem_ != nullptr && !failed_) {
      problem_->what = ReadProblem::What::kWrongType;
      problem_->field = at;
      problem_->expected = std::string(TypeName(slot));
    }
    if (at.empty()) {
      return Fail(
          Error(base::Format("json: cannot unmarshal %s into value of type %s", {kind, TypeName(slot)})));
    }
    return Fail(Error(
        base::Format("json: cannot unmarshal %s into field %s of type %s", {kind, at, TypeName(slot)})));
  }

  // Keeps the first error and reads on: the text may still hold a syntax error, which is reported
  // instead.
  bool Fail(Error e) {
    type_error_ = std::move(e);
    failed_ = true;
    return true;
  }

  Target root_;
  std::vector<std::uint32_t> sizes_;
  std::size_t next_size_ = 0;
  // Open containers are frames_[0, depth_); frames above stay for reuse, with their buffers.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::size_t skip_depth_ = 0;
  bool failed_ = false;
  std::optional<Error> type_error_;
  std::string syntax_;
  std::size_t syntax_offset_ = 0;
  ReadProblem* problem_;
};

// Reads `text` into the record `target` of kind `root`; `problem`, when given, gets what went wrong.
Status ReadInto(std::string_view text, Slot root, void* target, ReadProblem* problem) {
  std::vector<std::uint32_t> sizes;
  if (Status scanned = ScanContainers(text, kMaxJsonDepth, sizes); !scanned.ok()) {
    if (problem != nullptr) {
      problem->what = ReadProblem::What::kTooDeep;
    }
    return scanned;
  }
  Reader reader(root, target, std::move(sizes), problem);
  const bool parsed = Json::sax_parse(text.begin(), text.end(), &reader);
  if (!parsed && problem != nullptr) {
    // A syntax error anywhere is what gets reported, over a wrong type met before it.
    *problem = SyntaxProblem(text, reader.syntax_offset(), reader.syntax());
  }
  return reader.Finish(parsed);
}

}  // namespace

Status ReadConfig(std::string_view text, Config* out, ReadProblem* problem) {
  return ReadInto(text, Slot::kConfig, out, problem);
}

Status ReadTrigger(std::string_view text, TriggerConfig* out) {
  return ReadInto(text, Slot::kTrigger, out, nullptr);
}

}  // namespace vantrel::config
