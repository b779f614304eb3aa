#include "fields.hpp"

#include <emmintrin.h>

#include <cstring>
#include <new>

#include "numtext.hpp"

namespace records {

namespace {

// The sixteen bytes of text from base, and how to take a mask of them (a
// bit a byte, by _mm_movemask_epi8) with a bit for the text's bytes alone:
// bit i of Mask is byte base + i. The last bytes of a text of sixteen or
// more are the sixteen that end it, shifted (a copy would be a store that
// the load must wait for); a shorter text's are copied.
struct Block {
  __m128i bytes;
  int shift = 0;
  unsigned valid = 0xFFFFu;

  Block(const char* text, std::size_t base, std::size_t n) {
    const std::size_t left = n - base;
    if (left >= 16) {
      bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base));
      return;
    }
    valid = (1u << left) - 1;
    if (n >= 16) {
      shift = static_cast<int>(16 - left);
      bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + n - 16));
      return;
    }
    char tail[16] = {};
    std::memcpy(tail, text + base, left);
    bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tail));
  }
  // The bytes equal to c, or to either of c and d.
  unsigned Mask(__m128i c) const { return Bits(_mm_cmpeq_epi8(bytes, c)); }
  unsigned Mask(__m128i c, __m128i d) const {
    return Bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, c), _mm_cmpeq_epi8(bytes, d)));
  }
  unsigned Bits(__m128i matches) const {
    return (static_cast<unsigned>(_mm_movemask_epi8(matches)) >> shift) & valid;
  }
};

}  // namespace

// Sixteen bytes at a time: a bit for each blank or tab, and the fields
// between the runs of them found with ctz.
void SplitBlanks(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  const char* const text = line.data();
  const std::size_t n = line.size();
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  bool in_field = false;
  std::size_t start = 0;
  for (std::size_t base = 0; base < n; base += 16) {
    const Block block(text, base, n);
    // Blanks after the end: the last field ends there.
    unsigned blanks = block.Mask(space, tab) | (~block.valid & 0xFFFFu);
    unsigned others = ~blanks & 0xFFFFu;
    for (;;) {
      if (in_field) {
        if (!blanks) break;
        const int end = __builtin_ctz(blanks);
        fields.emplace_back(text + start, base + static_cast<std::size_t>(end) - start);
        in_field = false;
        others &= ~0u << end;
      } else {
        if (!others) break;
        const int begin = __builtin_ctz(others);
        start = base + static_cast<std::size_t>(begin);
        in_field = true;
        blanks &= ~0u << begin;
      }
    }
  }
  if (in_field) fields.emplace_back(text + start, n - start);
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

namespace {
std::string_view Trimmed(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
  return field;
}
}  // namespace

std::string DelimitedSplitter::Split(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  // Sixteen bytes at a time: a quote sends the line to libcsv; without one a
  // line is its fields between the delimiters, trimmed, as libcsv reads it:
  // views into the line, nothing copied.
  const char* const text = line.data();
  const std::size_t n = line.size();
  const __m128i delimiter = _mm_set1_epi8(delimiter_), quote = _mm_set1_epi8('"');
  std::size_t start = 0;
  for (std::size_t base = 0; base < n; base += 16) {
    const Block block(text, base, n);
    if (block.Mask(quote)) return SplitQuoted(line, fields);
    for (unsigned at = block.Mask(delimiter); at; at &= at - 1) {
      const std::size_t end = base + static_cast<std::size_t>(__builtin_ctz(at));
      fields.push_back(Trimmed(line.substr(start, end - start)));
      start = end + 1;
    }
  }
  // A line of blanks alone holds no field (a tab that delimits is no blank).
  if (fields.empty() && line.find_first_not_of(" \t") == std::string_view::npos) return "";
  fields.push_back(Trimmed(line.substr(start)));
  return "";
}

std::string DelimitedSplitter::SplitQuoted(std::string_view line,
                                           std::vector<std::string_view>& fields) {
  fields.clear();
  text_.clear();
  spans_.clear();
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

bool HoldsEither(std::string_view text, char a, char b) {
  const __m128i x = _mm_set1_epi8(a), y = _mm_set1_epi8(b);
  for (std::size_t base = 0; base < text.size(); base += 16)
    if (Block(text.data(), base, text.size()).Mask(x, y)) return true;
  return false;
}

bool UngroupDigits(std::string_view text, bool blanks_group, std::string& out) {
  const auto digit = [&](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  out.assign(text.substr(0, i));
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) out += text[i++];
  std::size_t first = 0;
  while (digit(i) && first < 4) out += text[i++], ++first;
  if (first < 1 || first > 3) return false;
  int groups = 0;
  for (;;) {
    std::size_t n = 0;
    for (const std::string_view sep : {"\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x89", " "})
      if ((sep != " " || blanks_group) && text.substr(i, sep.size()) == sep) n = sep.size();
    if (!n || !digit(i + n) || !digit(i + n + 1) || !digit(i + n + 2) || digit(i + n + 3)) break;
    out.append(text.substr(i + n, 3));
    i += n + 3;
    ++groups;
  }
  if (groups == 0) return false;
  if (i < text.size() && text[i] == gk::DecimalSeparator) {
    out += text[i++];
    while (digit(i)) out += text[i++];
  }
  const std::size_t rest = i;
  while (i < text.size() && text[i] == ' ') ++i;
  out.append(text.substr(rest, i - rest));
  return i == text.size();
}

void AppendField(std::string& out, std::string_view field, char delimiter) {
  bool quote = false;
  if (delimiter != 0) {
    for (const char c : field)
      if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
        quote = true;
        break;
      }
    if (!field.empty() && (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' ||
                           field.back() == '\t'))
      quote = true;
  }
  if (!quote) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string UnquotedDecimalComma(std::size_t fields, std::size_t header) {
  return "the record has " + std::to_string(fields) + " fields where the header has " +
         std::to_string(header) + ": with -t , and -d , a number with a decimal comma is in " +
         "double quotes (\"55,5\", as a spreadsheet writes it), or say -t ';'";
}

}  // namespace records
