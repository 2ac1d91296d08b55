// The steps every JSON scholarly source shares: at most six items of the item array, each
// skipped when its title is missing or empty, each else made into a paper.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "services/search/academic_paper.h"
#include "services/search/academic_sources.h"
#include "services/search/reading.h"

namespace quenlow::services::search {

inline constexpr std::size_t kItemsExamined = 6;

// Calls `read(item)` for each of the first six elements of the array at `pointer` of `answer`
// (nothing when the answer is missing or holds no array there); `read` answers a paper or none.
template <typename Read>
Papers read_items(const std::optional<json::Value>& answer, std::string_view pointer, Read read) {
  Papers out;
  if (!answer) return out;
  const json::Value* items = array_at(*answer, pointer);
  if (items == nullptr) return out;
  for (std::size_t i = 0; i < items->size() && i < kItemsExamined; ++i) {
    if (std::optional<AcademicPaper> paper = read((*items)[i])) out.push_back(std::move(*paper));
  }
  return out;
}

// The title as the sources require it: present and not empty.
inline bool usable(const std::optional<std::string>& title) {
  return title && !title->empty();
}

}  // namespace quenlow::services::search
