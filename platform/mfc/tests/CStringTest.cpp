#include "mfc/CString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

TEST(CString, CopiesShareUntilOneChanges)
{
    CString a("alpha");
    CString b(a);
    EXPECT_EQ(static_cast<const char*>(a), static_cast<const char*>(b));  // shared buffer

    b += "bet";
    EXPECT_STREQ(a, "alpha");
    EXPECT_STREQ(b, "alphabet");
    EXPECT_EQ(b.GetLength(), 8);

    CString c = b;
    c.MakeUpper();
    EXPECT_STREQ(b, "alphabet");
    EXPECT_STREQ(c, "ALPHABET");

    c.SetAt(0, 'a');
    EXPECT_STREQ(c, "aLPHABET");
    EXPECT_EQ(c.CompareNoCase("ALPHAbet"), 0);
    EXPECT_NE(c.Compare("ALPHAbet"), 0);
}

TEST(CString, EmptyAndNullInputs)
{
    CString a;
    CString b(static_cast<const char*>(nullptr));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_STREQ(a, "");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.GetAt(0), 0);
    EXPECT_EQ(CString("abc", 10), "abc");  // stops at the terminator
    a += static_cast<const char*>(nullptr);
    EXPECT_TRUE(a.IsEmpty());
}

TEST(CString, PiecesSearchAndTrim)
{
    CString s("  key = value \r\n");
    s.Trim();
    EXPECT_EQ(s, "key = value");
    EXPECT_EQ(s.Find('='), 4);
    EXPECT_EQ(s.Find("val"), 6);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Left(3), "key");
    EXPECT_EQ(s.Right(5), "value");
    EXPECT_EQ(s.Mid(6), "value");
    EXPECT_EQ(s.Mid(4, 1), "=");
    EXPECT_EQ(s.Mid(50), "");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.ReverseFind('e'), 10);
    EXPECT_EQ(s.Replace(' ', '_'), 2);
    EXPECT_EQ(s, "key_=_value");
}

TEST(CString, SelfAppendAndFormat)
{
    CString s("ab");
    s += s;
    EXPECT_EQ(s, "abab");
    s = static_cast<const char*>(s) + 1;  // assign from inside its own buffer
    EXPECT_EQ(s, "bab");

    CString f;
    f.Format("ButeMgr (%s, %d):  %s", "x.txt", 12, "msg");
    EXPECT_EQ(f, "ButeMgr (x.txt, 12):  msg");

    std::string big(1000, 'z');
    f.Format("[%s]", big.c_str());
    EXPECT_EQ(f.GetLength(), 1002);
    EXPECT_EQ(f.GetAt(1001), ']');
}

TEST(CString, BufferAccess)
{
    CString s;
    char* p = s.GetBuffer(16);
    std::snprintf(p, 17, "%s", "written");
    s.ReleaseBuffer();
    EXPECT_EQ(s, "written");
    EXPECT_EQ(s.GetLength(), 7);

    CString t(s);
    char* q = t.GetBuffer(0);  // private copy, s untouched
    q[0] = 'W';
    t.ReleaseBuffer(3);
    EXPECT_EQ(t, "Wri");
    EXPECT_EQ(s, "written");
}
