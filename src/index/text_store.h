// The store that holds every text of every table. A failed allocation while
// a text or a table grows is the store running out: error 14.
#pragma once

#include <new>
#include <utility>

#include "platform/pc/dos_error.h"

namespace dov {

template <class Work>
decltype(auto) InTextStore(Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (const std::bad_alloc&) {
    Raise(err::kOutOfStringSpace);
  }
}

}  // namespace dov
