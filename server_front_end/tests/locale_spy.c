/* A preloaded library for the tests of the programs under an operator's locale: every call of the
   program's own code (not of a system library) to a C library function whose answer depends on the
   locale is answered as usual and then again in the C locale; each call whose answers differ is written
   to the file named by LOCALE_SPY_OUT, one line each ("<program>: differs: ..."), and a line
   "<program>: watched" says the library was loaded. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static __thread int t_inside; /* the spy's own calls are not watched */

static locale_t CLocale(void)
{
    static locale_t c;
    if (!c)
        c = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return c;
}

/* Whether the caller's code lies outside the system's libraries. */
static int Ours(const void* pCaller)
{
    Dl_info info;
    if (t_inside || !dladdr(pCaller, &info) || !info.dli_fname)
        return 0;
    return strncmp(info.dli_fname, "/lib", 4) != 0 && strncmp(info.dli_fname, "/usr/lib", 8) != 0;
}

static void Note(const char* sWhat)
{
    const char* sOut = getenv("LOCALE_SPY_OUT");
    if (!sOut)
        return;
    char line[512];
    ++t_inside;
    const int n = snprintf(line, sizeof line, "%s: %s\n", program_invocation_short_name, sWhat);
    --t_inside;
    const int fd = open(sOut, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    if (write(fd, line, n > 0 && (size_t)n < sizeof line ? (size_t)n : sizeof line - 1) < 0) {
    }
    close(fd);
}

/* Notes a call whose answer differs: the call as text, then the two answers, each formatted as printf
   formats in the C locale. */
static void Differs(const char* sFormat, ...)
{
    char what[400];
    va_list args;
    va_start(args, sFormat);
    ++t_inside;
    const locale_t was = uselocale(CLocale());
    vsnprintf(what, sizeof what, sFormat, args);
    uselocale(was);
    --t_inside;
    va_end(args);
    Note(what);
}

__attribute__((constructor)) static void Loaded(void)
{
    Note("watched");
}

/* The C library's own function of that name. */
#define REAL(name)                                                                                 \
    static __typeof__(&name) real;                                                                 \
    if (!real)                                                                                     \
    real = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

static void CompareReals(const char* sFunction, const char* s, double got, double meant)
{
    if (got != meant && (got == got || meant == meant))
        Differs("differs: %s(\"%.40s\") gave %.9g where the C locale gives %.9g", sFunction, s, got,
                meant);
}

/* strtod and strtof, answered again by strtod_l and strtof_l. */
#define WATCH_READER(type, name)                                                                   \
    type name(const char* s, char** pEnd)                                                          \
    {                                                                                              \
        REAL(name);                                                                                \
        const int e = errno;                                                                       \
        const type meant = name##_l(s, NULL, CLocale());                                           \
        errno = e;                                                                                 \
        const type got = real(s, pEnd);                                                            \
        if (Ours(__builtin_return_address(0)))                                                     \
            CompareReals(#name, s, got, meant);                                                    \
        return got;                                                                                \
    }
WATCH_READER(double, strtod)
WATCH_READER(float, strtof)

double atof(const char* s)
{
    ++t_inside;
    const double got = strtod(s, NULL);
    --t_inside;
    if (Ours(__builtin_return_address(0)))
        CompareReals("atof", s, got, strtod_l(s, NULL, CLocale()));
    return got;
}

static int Sign(int n)
{
    return (n > 0) - (n < 0);
}

int strcasecmp(const char* a, const char* b)
{
    REAL(strcasecmp);
    const int got = real(a, b);
    if (Ours(__builtin_return_address(0)) && Sign(got) != Sign(strcasecmp_l(a, b, CLocale())))
        Differs("differs: strcasecmp(\"%.40s\", \"%.40s\") gave %d where the C locale gives %d", a,
                b, got, strcasecmp_l(a, b, CLocale()));
    return got;
}

int strncasecmp(const char* a, const char* b, size_t n)
{
    REAL(strncasecmp);
    const int got = real(a, b, n);
    if (Ours(__builtin_return_address(0)) && Sign(got) != Sign(strncasecmp_l(a, b, n, CLocale())))
        Differs(
            "differs: strncasecmp(\"%.40s\", \"%.40s\", %zu) gave %d where the C locale gives %d",
            a, b, n, got, strncasecmp_l(a, b, n, CLocale()));
    return got;
}

/* A program that asks for numbers in the C locale is noted ("numbers in the C locale asked"); under
   LOCALE_SPY_HOLD the locale stays as it is, so that the program's own readers are still watched under
   the environment's locale. */
char* setlocale(int category, const char* sLocale)
{
    REAL(setlocale);
    if (sLocale && strcmp(sLocale, "C") == 0 && (category == LC_NUMERIC || category == LC_ALL) &&
        Ours(__builtin_return_address(0))) {
        Note("numbers in the C locale asked");
        if (getenv("LOCALE_SPY_HOLD"))
            return real(category, NULL);
    }
    return real(category, sLocale);
}

/* vsnprintf and snprintf: the text written is compared with the C locale's. */
static int Format(const void* pCaller, char* s, size_t n, const char* sFormat, va_list args)
{
    REAL(vsnprintf);
    if (!Ours(pCaller))
        return real(s, n, sFormat, args);
    va_list again, inC;
    va_copy(again, args);
    va_copy(inC, args);
    const int got = real(s, n, sFormat, args);
    char mine[256], meant[256];
    ++t_inside;
    real(mine, sizeof mine, sFormat, again);
    const locale_t was = uselocale(CLocale());
    real(meant, sizeof meant, sFormat, inC);
    uselocale(was);
    --t_inside;
    va_end(again);
    va_end(inC);
    if (strcmp(mine, meant) != 0)
        Differs("differs: vsnprintf(\"%.40s\") wrote \"%.60s\" where the C locale writes \"%.60s\"",
                sFormat, mine, meant);
    return got;
}

int vsnprintf(char* s, size_t n, const char* sFormat, va_list args)
{
    return Format(__builtin_return_address(0), s, n, sFormat, args);
}

int snprintf(char* s, size_t n, const char* sFormat, ...)
{
    va_list args;
    va_start(args, sFormat);
    const int got = Format(__builtin_return_address(0), s, n, sFormat, args);
    va_end(args);
    return got;
}
