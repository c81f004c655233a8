// A second exported name for a function of the same file, which a public header has declared.
#pragma once

#if __has_attribute(copy)
#define KPIX_ALIAS(name, target) [[gnu::alias(#target), gnu::copy(target)]] decltype(target) name
#else
#define KPIX_ALIAS(name, target) [[gnu::alias(#target)]] decltype(target) name
#endif
