#pragma once

// Vectors of the compilers' vector extension. GCC and Clang give them the same lane-wise
// operators but not the same alignment: Clang keeps a vector's size as its alignment where a
// typedef asks for less, and drops a typedef's attributes where it is a template argument. So
// curves are read and written through load and store alone, which copy bytes and so need no more
// than an element's alignment; both compilers make plain unaligned moves of them.
namespace korvel {

using Floats2 = float __attribute__((vector_size(8)));
using Floats4 = float __attribute__((vector_size(16)));
using Floats8 = float __attribute__((vector_size(32)));
using Floats16 = float __attribute__((vector_size(64)));
using Doubles2 = double __attribute__((vector_size(16)));
using Doubles4 = double __attribute__((vector_size(32)));
using Doubles8 = double __attribute__((vector_size(64)));

// The lanes of V from p on, and into p on.
template <class V, class T>
[[gnu::always_inline]] inline V load(const T* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <class V, class T>
[[gnu::always_inline]] inline void store(T* p, const V& v) {
    __builtin_memcpy(p, &v, sizeof v);
}

}  // namespace korvel
