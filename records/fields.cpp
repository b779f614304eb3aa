#include "fields.hpp"

#include <new>

namespace records {

std::size_t SplitFields(std::string_view line, std::string_view* fields, std::size_t max_fields) {
  std::size_t count = 0, i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == n) return count;
    const std::size_t start = i;
    while (i < n && line[i] != ' ' && line[i] != '\t') ++i;
    if (count < max_fields) fields[count] = line.substr(start, i - start);
    ++count;
  }
}

namespace {
// A line is one record: no character inside it ends one.
int NeverEndsARecord(unsigned char) { return 0; }
int IsBlank(unsigned char c) { return c == ' ' || c == '\t'; }
}  // namespace

DelimitedSplitter::DelimitedSplitter(char delimiter) : delimiter_(delimiter) { Start(); }

void DelimitedSplitter::Start() {
  // Not strict: a quote inside a field that is not quoted is a character of
  // it (56°14'16.7777" as typed), as spreadsheets read it.
  if (csv_init(&parser_, 0) != 0) throw std::bad_alloc();
  csv_set_delim(&parser_, static_cast<unsigned char>(delimiter_));
  csv_set_term_func(&parser_, NeverEndsARecord);
  csv_set_space_func(&parser_, IsBlank);
}

DelimitedSplitter::~DelimitedSplitter() { csv_free(&parser_); }

void DelimitedSplitter::OnField(void* text, std::size_t size, void* self) {
  auto& s = *static_cast<DelimitedSplitter*>(self);
  s.spans_.emplace_back(s.text_.size(), size);
  if (size) s.text_.append(static_cast<const char*>(text), size);
}

std::string DelimitedSplitter::Split(std::string_view line, std::vector<std::string_view>& fields) {
  text_.clear();
  spans_.clear();
  fields.clear();
  csv_parse(&parser_, line.data(), line.size(), OnField, nullptr, this);
  // libcsv's state 2 (FIELD_BEGUN) in a quoted field: the quote is still
  // open at the end of the line.
  constexpr int kFieldBegun = 2;
  const bool open_quote = parser_.quoted && parser_.pstate == kFieldBegun;
  const bool ended = csv_fini(&parser_, OnField, nullptr, this) == 0;
  if (open_quote || !ended) {
    csv_free(&parser_);
    Start();
    spans_.clear();
    return "a quoted field is still open at the end of the line (a line break inside quotes "
           "is not read)";
  }
  for (const auto& [start, size] : spans_) fields.emplace_back(text_.data() + start, size);
  return "";
}

void AppendField(std::string& out, std::string_view field, char delimiter) {
  const bool quote =
      delimiter != 0 &&
      (field.find_first_of(std::string{delimiter, '"', '\r', '\n'}) != std::string_view::npos ||
       (!field.empty() && (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' ||
                           field.back() == '\t')));
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace records
