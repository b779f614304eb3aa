#include "chunk.hpp"

namespace gkconv {

// Converts every line of the chunk into its output and its errors.
void Convert(Chunk& chunk, const BatchOptions& options, records::RecordConverter& converter,
             std::string& line, std::string& decoded, geodesy::Transforms& transforms,
             Spill spill, void* context) {
  records::Writer& writer = converter.writer();
  // A chunk of Windows-1251 is decoded here, on the converting thread.
  std::string_view all(chunk.text.data.get(), chunk.text.size);
  if (chunk.cp1251) {
    decoded.clear();
    records::InputDecoder(records::Encoding::Cp1251).Decode(all, decoded);
    all = decoded;
  }
  // Lines of UTF-8 with LF go straight into the output; Windows-1251 is
  // encoded from the line after; a document's records end themselves.
  const records::LineEncoder* lines = writer.Lines();
  const bool direct = !lines || lines->Plain();
  converter.CheckUtf8(chunk.check_utf8 && !records::IsAscii(all), chunk.utf16);
  if (chunk.header) converter.UseHeader(*chunk.header);
  // A chunk of long lines (more text than reading ever puts in an ordinary
  // one) spills early: its lines are the memory.
  const std::size_t spill_at = chunk.text.size <= 2 * options.chunk_bytes
                                   ? std::max(kSpillBytes, 3 * chunk.text.size)
                                   : kSpillBytes;
  records::Outcome result;
  // One line through ConvertLine, with its outcome.
  auto convert_line = [&](std::string_view text, records::Row row, std::size_t index) {
    std::string& into = direct ? chunk.out : line;
    if (!direct) line.clear();
    converter.ConvertLine(text, row, into, transforms, result,
                          chunk.first_line + static_cast<long long>(index));
    if (!result.warning.empty()) chunk.AddError(index, "warning: " + result.warning);
    if (!result.ok) {
      if (!result.where.empty()) result.error.insert(0, result.where + ": ");
      chunk.AddError(index, std::move(result.error));
      chunk.any_failure = true;
    } else if (result.point) {
      chunk.any_success = true;
    }
    if (result.has_line && lines) {
      if (direct)
        chunk.out += '\n';
      else
        lines->AppendLines(chunk.out, line);
    }
    if (chunk.PendingBytes() >= spill_at) spill(chunk, context);
  };
  // Data rows of plain points wait in a group; any other line first writes
  // the group, so that the output keeps the order of the input.
  const bool plain = direct && converter.Plain();
  constexpr int kGroup = records::RecordConverter::kPlainGroup;
  std::string_view group[kGroup];
  std::size_t group_index[kGroup];
  int grouped = 0;
  auto flush_group = [&] {
    if (grouped == 0) return;
    converter.ConvertPlain(group, grouped);
    for (int i = 0; i < grouped; ++i) {
      if (!converter.AppendPlain(i, chunk.out)) {
        convert_line(group[i], records::Row::Data, group_index[i]);
        continue;
      }
      chunk.out += '\n';
      chunk.any_success = true;
      if (chunk.PendingBytes() >= spill_at) spill(chunk, context);
    }
    grouped = 0;
  };
  std::size_t begin = 0, index = 0, next_too_long = 0;
  for (std::size_t end; (end = all.find('\n', begin)) != std::string_view::npos; ++index) {
    std::string_view text = all.substr(begin, end - begin);
    begin = end + 1;
    const bool marked =
        next_too_long < chunk.too_long.size() && chunk.too_long[next_too_long] == index;
    if (marked || text.size() > kMaxLine + (text.ends_with('\r') ? 1 : 0)) {
      flush_group();
      next_too_long += marked;
      chunk.AddError(index, "line too long");
      chunk.any_failure = true;
      line.clear();
      if (writer.Passed("", records::Row::Data, line)) lines->Append(chunk.out, line);
      if (chunk.PendingBytes() >= spill_at) spill(chunk, context);
      continue;
    }
    text = WithoutEnds(text, chunk.first && index == 0);
    const records::Row row = index >= chunk.header_rows ? records::Row::Data
                             : index + 1 == chunk.header_rows && chunk.last_header
                                 ? records::Row::LastHeader
                                 : records::Row::Header;
    if (plain && row == records::Row::Data) {
      group[grouped] = text;
      group_index[grouped] = index;
      if (++grouped == kGroup) flush_group();
      continue;
    }
    flush_group();
    convert_line(text, row, index);
  }
  flush_group();
  chunk.lines = index;
  if (line.capacity() > kKeptBytes) std::string().swap(line);
  if (decoded.capacity() > kKeptBytes) std::string().swap(decoded);
}

}  // namespace gkconv
