#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// A plain-value range and its mapping to the normalised 0..1 that crosses the host API.
struct Range {
    float min = 0.0f;
    float max = 1.0f;
    float skew = 1.0f;  // 1 is linear

    static Range linear(float min, float max) { return {min, max, 1.0f}; }
    static Range skewed(float min, float max, float factor) { return {min, max, factor}; }

    // Clamps v into the range first. Double precision, so that plain values survive the trip
    // through the host's normalised doubles.
    double normalize(float v) const;
    // Clamps n into 0..1 first.
    float unnormalize(double n) const;
};

// A parameter value in the typed form the saved state carries.
struct SavedValue {
    enum class Type : std::uint8_t { F32, I32, Bool, String };
    Type type = Type::F32;
    float f32 = 0.0f;
    std::int32_t i32 = 0;
    bool boolean = false;
    std::string text;

    bool operator==(const SavedValue&) const = default;
};

// What the framework needs of any parameter: normalised values, texts and the saved form.
// Every value is atomic: the host, the editor and a loaded state write while others read.
class Param {
  public:
    virtual ~Param() = default;
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    const std::string& name() const { return name_; }
    // 0 for a continuous parameter, else the number of steps the host sees.
    virtual std::uint32_t step_count() const = 0;
    bool is_bypass() const { return bypass_; }

    virtual double default_normalized() const = 0;
    virtual float normalized() const = 0;
    virtual float unmodulated_normalized() const = 0;
    // The unmodulated value as the host reads it, computed from the plain value.
    virtual double host_normalized() const = 0;
    // A new unmodulated value from the host or an editor gesture; any modulation stays on top.
    virtual void set_normalized(double n) = 0;
    // The host's modulation offset, in normalised units; kept until the next one.
    virtual void set_modulation(float offset) = 0;

    virtual std::string normalized_to_text(double n) const = 0;
    // The text is trimmed first; the result is clamped to the range.
    virtual std::optional<double> text_to_normalized(std::string_view text) const = 0;

    virtual SavedValue saved_value() const = 0;
    // Takes a value of a suitable type, clamped into the range but otherwise unchanged; false
    // (and nothing changed) for any other.
    virtual bool load_value(const SavedValue& value) = 0;

  protected:
    Param(std::string name, bool bypass) : name_(std::move(name)), bypass_(bypass) {}

  private:
    std::string name_;
    bool bypass_;
};

using ValueToText = std::string (*)(float value);
using TextToValue = std::optional<float> (*)(std::string_view text);

class FloatParam final : public Param {
  public:
    struct Options {
        std::string name;
        Range range;
        float default_value = 0.0f;
        std::string unit;  // shown after the value, leading space included
        std::optional<float> step;
        ValueToText value_to_text = nullptr;
        TextToValue text_to_value = nullptr;
    };
    explicit FloatParam(Options options);

    float value() const { return value_.load(std::memory_order_relaxed); }
    float unmodulated_value() const { return unmodulated_.load(std::memory_order_relaxed); }
    float modulation_offset() const { return offset_.load(std::memory_order_relaxed); }
    float default_value() const { return options_.default_value; }
    const Range& range() const { return options_.range; }
    const std::string& unit() const { return options_.unit; }
    // Sets the plain unmodulated value as given: neither clamped nor rounded to the step.
    void set_plain(float v);

    std::uint32_t step_count() const override { return 0; }
    double default_normalized() const override;
    float normalized() const override { return normalized_.load(std::memory_order_relaxed); }
    float unmodulated_normalized() const override {
        return unmodulated_normalized_.load(std::memory_order_relaxed);
    }
    double host_normalized() const override;
    void set_normalized(double n) override;
    void set_modulation(float offset) override;
    std::string normalized_to_text(double n) const override;
    std::optional<double> text_to_normalized(std::string_view text) const override;
    SavedValue saved_value() const override;
    bool load_value(const SavedValue& value) override;

    // The plain value for a normalised one, rounded to the step when there is one.
    float preview_plain(double n) const;
    std::string value_to_text(float v) const;

  private:
    void update_current();

    Options options_;
    std::atomic<float> value_;
    std::atomic<float> normalized_;
    std::atomic<float> unmodulated_;
    std::atomic<float> unmodulated_normalized_;
    std::atomic<float> offset_{0.0f};
};

struct EnumEntry {
    std::string name;
    std::string id;  // stable id for the saved state; empty to save the index
};

class EnumParam final : public Param {
  public:
    EnumParam(std::string name, std::vector<EnumEntry> entries, std::int32_t default_index);

    std::int32_t index() const { return index_.load(std::memory_order_relaxed); }
    std::int32_t unmodulated_index() const { return unmodulated_.load(std::memory_order_relaxed); }
    std::int32_t default_index() const { return default_; }
    const std::vector<EnumEntry>& entries() const { return entries_; }
    void set_index(std::int32_t index);

    std::uint32_t step_count() const override;
    double default_normalized() const override { return index_to_normalized(default_); }
    float normalized() const override { return index_to_normalized(index()); }
    float unmodulated_normalized() const override {
        return index_to_normalized(unmodulated_index());
    }
    double host_normalized() const override { return unmodulated_normalized(); }
    void set_normalized(double n) override;
    void set_modulation(float offset) override;
    std::string normalized_to_text(double n) const override;
    std::optional<double> text_to_normalized(std::string_view text) const override;
    SavedValue saved_value() const override;
    bool load_value(const SavedValue& value) override;

  private:
    float index_to_normalized(std::int32_t index) const;
    std::int32_t normalized_to_index(double n) const;
    void update_current();

    std::vector<EnumEntry> entries_;
    std::int32_t default_;
    std::atomic<std::int32_t> index_;
    std::atomic<std::int32_t> unmodulated_;
    std::atomic<float> offset_{0.0f};
};

class BoolParam final : public Param {
  public:
    BoolParam(std::string name, bool default_value, bool is_bypass = false);

    bool value() const { return value_.load(std::memory_order_relaxed); }
    bool unmodulated_value() const { return unmodulated_.load(std::memory_order_relaxed); }
    bool default_value() const { return default_; }
    void set_value(bool v);

    std::uint32_t step_count() const override { return 1; }
    double default_normalized() const override { return default_ ? 1.0f : 0.0f; }
    float normalized() const override { return value() ? 1.0f : 0.0f; }
    float unmodulated_normalized() const override { return unmodulated_value() ? 1.0f : 0.0f; }
    double host_normalized() const override { return unmodulated_normalized(); }
    void set_normalized(double n) override;
    void set_modulation(float offset) override;
    std::string normalized_to_text(double n) const override;
    std::optional<double> text_to_normalized(std::string_view text) const override;
    SavedValue saved_value() const override;
    bool load_value(const SavedValue& value) override;

  private:
    void update_current();

    bool default_;
    std::atomic<bool> value_;
    std::atomic<bool> unmodulated_;
    std::atomic<float> offset_{0.0f};
};

// One host-visible parameter: its text id, the object and its group ("" for none).
struct ParamEntry {
    std::string id;
    Param* param = nullptr;
    std::string group;
};
using ParamList = std::vector<ParamEntry>;

// Texts shared by the parameter kinds and the state writer.
std::string_view trim(std::string_view text);
// The shortest decimal text that reads back as v, never in exponent form.
std::string shortest_decimal(float v);
std::optional<float> parse_decimal(std::string_view text);

}  // namespace fw
