/*
 * Wraps FFTW's single-precision real transforms. Plans are made once per size and direction under
 * a process-wide mutex and shared through weak references, so engines of one size reuse a plan
 * while any of them holds it. The last release destroys the plan, again under the mutex. Buffers
 * come from FFTW's allocator, so their alignment matches what the plans assumed, and the execute
 * calls work on caller arrays without taking the lock.
 */
#include "fft.h"

#include <fftw3.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace korvel {

namespace {

std::mutex& planner_mutex() {
    static std::mutex mutex;
    return mutex;
}

using PlanKey = std::pair<std::size_t, FftPlan::Direction>;

// Plans live while an engine holds them; the next engine of that size plans again.
std::map<PlanKey, std::weak_ptr<const FftPlan>>& plan_cache() {
    static std::map<PlanKey, std::weak_ptr<const FftPlan>> cache;
    return cache;
}

void* fft_alloc(std::size_t bytes) {
    // A zero count still gets one byte and so a non-null pointer; the memset still clears only
    // bytes.
    void* p = fftwf_malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) std::abort();  // exhausted memory ends the process
    std::memset(p, 0, bytes);
    return p;
}

}  // namespace

template <class T>
FftBuffer<T>::FftBuffer(std::size_t count)
    : data_(static_cast<T*>(fft_alloc(count * sizeof(T)))), size_(count) {}

template <class T>
void FftBuffer<T>::Free::operator()(T* p) const {
    fftwf_free(p);
}

// The member definitions live in this file, so both element types in use are instantiated here.
template class FftBuffer<float>;
template class FftBuffer<Complex>;

FftPlan::FftPlan(std::size_t size, Direction direction, void* plan)
    : size_(size), direction_(direction), plan_(plan) {}

FftPlan::~FftPlan() {
    // Destroying a plan touches FFTW's planner state, so it takes the same lock as planning does.
    const std::lock_guard<std::mutex> lock(planner_mutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void FftPlan::forward(const float* samples, Complex* bins) const {
    // FFTW does not write the input of an out-of-place real forward transform.
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), const_cast<float*>(samples),
                          reinterpret_cast<fftwf_complex*>(bins));
}

void FftPlan::inverse(Complex* bins, float* samples) const {
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(plan_), reinterpret_cast<fftwf_complex*>(bins),
                          samples);
}

std::shared_ptr<const FftPlan> FftPlanner::plan(std::size_t size, FftPlan::Direction direction) {
    const std::lock_guard<std::mutex> lock(planner_mutex());
    auto& cache = plan_cache();
    const PlanKey key{size, direction};
    // operator[] inserts an empty entry on a miss. An entry whose plan has been released fails to
    // lock, and that size is planned again.
    if (auto existing = cache[key].lock()) return existing;

    // Plan on buffers of the same alignment the engines allocate; estimating leaves them alone.
    FftBuffer<float> samples(size);
    FftBuffer<Complex> bins(size / 2 + 1);
    const int n = static_cast<int>(size);
    fftwf_plan raw =
        direction == FftPlan::Direction::Forward
            ? fftwf_plan_dft_r2c_1d(n, samples.data(),
                                    reinterpret_cast<fftwf_complex*>(bins.data()), FFTW_ESTIMATE)
            : fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(bins.data()),
                                    samples.data(), FFTW_ESTIMATE);
    if (raw == nullptr) std::abort();
    // Plain new, because the constructor is private to FftPlanner.
    std::shared_ptr<const FftPlan> made(new FftPlan(size, direction, raw));
    cache[key] = made;
    return made;
}

}  // namespace korvel
