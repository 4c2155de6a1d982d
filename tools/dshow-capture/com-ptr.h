// A COM interface pointer that releases its reference when it goes, for the objects a
// client creates, finds and queries.
#pragma once

#include <unknwn.h>

template <typename T>
class ComPtr
{
public:
	ComPtr() = default;
	~ComPtr() { Reset(); }
	ComPtr(const ComPtr &) = delete;
	ComPtr &operator=(const ComPtr &) = delete;

	T *Get() const { return pointer; }
	T *operator->() const { return pointer; }
	explicit operator bool() const { return pointer != nullptr; }

	// Where a function that hands out a referenced pointer puts it; what was held before
	// is released first.
	T **Put()
	{
		Reset();
		return &pointer;
	}
	void **PutVoid() { return reinterpret_cast<void **>(Put()); }

	// Holds `other` with a reference of its own.
	void Share(T *other)
	{
		if (other)
			other->AddRef();
		Reset();
		pointer = other;
	}

	void Reset()
	{
		if (pointer)
			pointer->Release();
		pointer = nullptr;
	}

private:
	T *pointer = nullptr;
};
