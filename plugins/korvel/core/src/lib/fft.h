#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace korvel {

using Complex = std::complex<float>;

// Memory aligned the way the transforms were planned for; zeroed on allocation.
template <class T>
class FftBuffer {
  public:
    FftBuffer() = default;
    explicit FftBuffer(std::size_t count);
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }
    std::size_t size() const { return size_; }

  private:
    struct Free {
        void operator()(T* p) const;
    };
    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
};

// One real-data transform of n points, shared read-only by every engine of that size.
// Forward: n real samples to the n/2 + 1 bins 0..n/2 of the complex transform (the others are
// their mirror images). Inverse: the n/2 + 1 bins of a spectrum with mirror symmetry to the n
// real samples of the complex inverse. Neither direction normalises.
class FftPlan {
  public:
    enum class Direction { Forward, Inverse };

    ~FftPlan();
    FftPlan(const FftPlan&) = delete;
    FftPlan& operator=(const FftPlan&) = delete;

    std::size_t size() const { return size_; }
    Direction direction() const { return direction_; }
    // Real samples of caller scratch one transform works through: the time-domain side.
    std::size_t scratch_len() const { return size_; }

    // Both allocate nothing. bins holds size()/2 + 1 values; samples (the scratch) size().
    void forward(const float* samples, Complex* bins) const;
    // The spectrum in bins is overwritten.
    void inverse(Complex* bins, float* samples) const;

  private:
    friend class FftPlanner;
    FftPlan(std::size_t size, Direction direction, void* plan);
    std::size_t size_;
    Direction direction_;
    void* plan_;
};

// Hands out the process-wide shared plans; planning is serialised under one mutex, since the
// transform library's planner is not thread-safe and several engines activate on their own
// threads.
class FftPlanner {
  public:
    std::shared_ptr<const FftPlan> plan(std::size_t size, FftPlan::Direction direction);
};

}  // namespace korvel
