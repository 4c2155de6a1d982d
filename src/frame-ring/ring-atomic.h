// Loads and stores of shared ring fields. Every field is read with one load of its full
// width (another process may change it at any time, so a value is read once into a
// local and then checked), and the publication order between writer and readers rests
// on release stores and acquire loads.
#pragma once

#include <cstdint>

template <typename T>
inline T ring_load(const T *field)
{
	return __atomic_load_n(field, __ATOMIC_RELAXED);
}

template <typename T>
inline T ring_load_acquire(const T *field)
{
	return __atomic_load_n(field, __ATOMIC_ACQUIRE);
}

template <typename T>
inline void ring_store(T *field, T value)
{
	__atomic_store_n(field, value, __ATOMIC_RELAXED);
}

template <typename T>
inline void ring_store_release(T *field, T value)
{
	__atomic_store_n(field, value, __ATOMIC_RELEASE);
}
