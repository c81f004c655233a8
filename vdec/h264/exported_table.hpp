// The exported tables are derived from the standard's at compile time.
#pragma once

#include <iterator>

#include "vdec/h264/k264t.h"
#include "vdec/h264/tables.hpp"

namespace kpix::h264 {

template <class Table, class Rule>
constexpr Table tabulate(Rule rule) {
  Table table{};
  for (int i = 0; i < std::ssize(table.at); ++i) table.at[i] = rule(i);
  return table;
}

constexpr int unbiased(int index) { return clip_qp(index - K264T_INDEX_BIAS); }

}  // namespace kpix::h264

#define K264T_DEFINE_TABLE(name, value_at_i) \
  constinit const name##_t name = kpix::h264::tabulate<name##_t>([](int i) { return value_at_i; })
