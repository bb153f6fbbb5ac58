#include "runtime/CrtFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(CrtFormat, ShowPointSixDigitsWithThreeDigitExponent)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "1.00000"},
        {0.0, "0.00000"},
        {0.5, "0.500000"},
        {100.0, "100.000"},
        {2.5, "2.50000"},
        {-3.25, "-3.25000"},
        {1000000.0, "1.00000e+006"},
        {1e-5, "1.00000e-005"},
        {123456.0, "123456."},
        {1234567.0, "1.23457e+006"},
        {0.0001, "0.000100000"},
        {1e100, "1.00000e+100"},
        {1e-300, "1.00000e-300"},
        {static_cast<float>(0.1), "0.100000"},
        // Rounding that carries into the next power of ten keeps six digits.
        {999999.5, "1.00000e+006"},
        {-999999.6, "-1.00000e+006"},
        {9.999996, "10.0000"},
        {99999.95, "99999.9"},  // 99999.949999... as a double
        {99999.96, "100000."},
        {9999999.5, "1.00000e+007"},
        {0.000099999996, "0.000100000"},
        {0.0000099999996, "1.00000e-005"},
        {500000.0, "500000."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crt::FormatRealShowPoint(c.value), c.text) << c.value;
}

TEST(CrtFormat, BufferIsCutAndTerminated)
{
    char buf[6];
    std::memset(buf, 'x', sizeof(buf));
    EXPECT_EQ(crt::FormatRealShowPoint(buf, sizeof(buf), 1e6), 12u);
    EXPECT_STREQ(buf, "1.000");
}

TEST(CrtFormat, WidenExponentNeedsRoom)
{
    char fits[16] = "1.5e+07";
    EXPECT_TRUE(crt::WidenExponent(fits, sizeof(fits)));
    EXPECT_STREQ(fits, "1.5e+007");
    char tight[8] = "1.5e+07";
    EXPECT_FALSE(crt::WidenExponent(tight, sizeof(tight)));
    EXPECT_STREQ(tight, "1.5e+07");
    char plain[8] = "42";
    EXPECT_TRUE(crt::WidenExponent(plain, sizeof(plain)));
    EXPECT_STREQ(plain, "42");
}

namespace {

// What a text in the six-digit show-point form says, taken apart without
// the formatter: its significant digits and decimal exponent, and whether
// it took the exponent form.
struct ShowPointText {
    bool ok = false;
    bool exponentForm = false;
    std::string digits;  // significant digits, first one not zero
    int exponent = 0;    // decimal exponent of the first significant digit
};

ShowPointText TakeApart(const std::string& text)
{
    ShowPointText r;
    std::string t = text[0] == '-' ? text.substr(1) : text;
    const size_t e = t.find('e');
    std::string mantissa = t.substr(0, e);
    if (e != std::string::npos) {
        // A sign and exactly three digits.
        const std::string exp = t.substr(e + 1);
        if (exp.size() != 4 || (exp[0] != '+' && exp[0] != '-'))
            return r;
        r.exponentForm = true;
        r.exponent = std::atoi(exp.c_str());
        if (mantissa.size() < 2 || mantissa[1] != '.')
            return r;
    }
    const size_t point = mantissa.find('.');
    if (point == std::string::npos)
        return r;  // the point is always shown
    const std::string whole = mantissa.substr(0, point);
    const std::string frac = mantissa.substr(point + 1);
    if (whole != "0") {
        r.digits = whole + frac;
        r.exponent += static_cast<int>(whole.size()) - 1;
    } else {
        const size_t z = frac.find_first_not_of('0');
        if (z == std::string::npos)
            return r;
        r.digits = frac.substr(z);
        r.exponent += -static_cast<int>(z) - 1;
    }
    r.ok = r.digits.size() == 6 && r.digits[0] != '0';
    return r;
}

}  // namespace

// Values around every power of ten from 1e-5 to 1e7, either sign, checked
// against the form's rule: six significant digits, the point always shown,
// fixed form exactly for exponents -4 to 5 of the rounded value, the
// nearest six-digit value, and the exponent with a sign and three digits.
// Values that six digits hold read back to the same float.
TEST(CrtFormat, RoundingEdgeAroundEveryPowerOfTen)
{
    const double offsets[] = {-1e-5, -5.1e-7, -5e-7, -4.9e-7, -1e-7, 0.0,
                              1e-7,  4.9e-7,  5e-7,  5.1e-7,  1e-5,  4.99999e-6};
    for (int k = -5; k <= 7; ++k) {
        const double power = std::pow(10.0, k);
        for (double offset : offsets) {
            for (double sign : {1.0, -1.0}) {
                const double value = sign * power * (1.0 + offset);
                const std::string text = crt::FormatRealShowPoint(value);
                const ShowPointText t = TakeApart(text);
                ASSERT_TRUE(t.ok) << value << " gives " << text;
                EXPECT_EQ(text[0] == '-', value < 0) << text;
                EXPECT_EQ(t.exponentForm, t.exponent < -4 || t.exponent >= 6)
                    << value << " gives " << text;
                // The nearest six-digit value: within half a unit of the sixth
                // digit of the value.
                const double written = std::strtod(text.c_str(), nullptr);
                const double unit = std::pow(10.0, t.exponent - 5);
                EXPECT_LE(std::fabs(written - value), unit / 2 * (1 + 1e-9))
                    << value << " gives " << text;
                EXPECT_LT(std::fabs(written - value), unit) << value << " gives " << text;
            }
        }
        // A value that six digits hold reads back to the same float.
        for (double mantissa : {1.0, 2.5, 1.23456, 9.99999}) {
            const float f = static_cast<float>(mantissa * power);
            const std::string text = crt::FormatRealShowPoint(static_cast<double>(f));
            EXPECT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
        }
    }
    // Beyond the finite range the C library's words stand.
    EXPECT_EQ(crt::FormatRealShowPoint(HUGE_VAL), "inf");
    EXPECT_EQ(crt::FormatRealShowPoint(-HUGE_VAL), "-inf");
    EXPECT_EQ(crt::FormatRealShowPoint(static_cast<double>(FLT_MAX)), "3.40282e+038");
}
