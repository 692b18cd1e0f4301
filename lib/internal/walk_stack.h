// The explicit stack on which the tree walks keep their place, so that a
// tree of any depth is walked without recursion. Shallow trees stay within
// the inline storage; deeper ones grow on the heap.
#ifndef QCPLUGIN_INTERNAL_WALK_STACK_H
#define QCPLUGIN_INTERNAL_WALK_STACK_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace qc {

template <class T, std::size_t InlineCapacity = 64>
class WalkStack {
	static_assert(std::is_trivially_copyable_v<T>);

public:
	// `on_exhausted` ends the process when the stack cannot grow. The inline
	// storage is left uninitialised: only pushed entries are ever read.
	// cppcheck-suppress uninitMemberVar
	explicit WalkStack(void (*on_exhausted)()) : on_exhausted_(on_exhausted) {}
	~WalkStack() {
		if (data_ != inline_) {
			std::free(data_);
		}
	}
	WalkStack(const WalkStack &) = delete;
	WalkStack &operator=(const WalkStack &) = delete;

	void push(const T &item) {
		if (size_ == capacity_) {
			grow();
		}
		data_[size_++] = item;
	}
	T &top() { return data_[size_ - 1]; }
	// Entries stay at the position they were pushed to, so a walk may also
	// keep its results by position.
	T &operator[](std::size_t position) { return data_[position]; }
	void pop() { --size_; }
	[[nodiscard]] bool empty() const { return size_ == 0; }
	[[nodiscard]] std::size_t size() const { return size_; }

private:
	void grow() {
		T *bigger = nullptr;
		// NOLINTBEGIN(bugprone-sizeof-expression): T may be a pointer; its size is what is meant
		if (capacity_ <= SIZE_MAX / (2 * sizeof(T))) {
			bigger = static_cast<T *>(std::malloc(2 * capacity_ * sizeof(T)));
		}
		if (bigger == nullptr) {
			on_exhausted_();
			std::abort(); // not reached: the handler ends the process
		}
		std::memcpy(bigger, data_, size_ * sizeof(T));
		// NOLINTEND(bugprone-sizeof-expression)
		if (data_ != inline_) {
			std::free(data_);
		}
		data_ = bigger;
		capacity_ *= 2;
	}

	T inline_[InlineCapacity];
	T *data_ = inline_;
	std::size_t size_ = 0;
	std::size_t capacity_ = InlineCapacity;
	void (*on_exhausted_)();
};

} // namespace qc

#endif
