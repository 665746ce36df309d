// The order of a file manager's names: runs of digits compare by their number, other
// characters case-insensitively.
using System;

namespace Tarn.Interop
{
    public static class LogicalOrder
    {
        public static int Compare(string left, string right)
        {
            int i = 0, j = 0;
            while (i < left.Length && j < right.Length) {
                if (char.IsDigit(left[i]) && char.IsDigit(right[j])) {
                    int order = CompareNumbers(left, ref i, right, ref j);
                    if (order != 0)
                        return order;
                    continue;
                }
                int letters = string.Compare(left, i, right, j, 1, StringComparison.OrdinalIgnoreCase);
                if (letters != 0)
                    return Math.Sign(letters);
                i++;
                j++;
            }
            return Math.Sign((left.Length - i).CompareTo(right.Length - j));
        }

        // Compares the digit runs at i and j by value (leading zeros ignored) and moves past them.
        static int CompareNumbers(string left, ref int i, string right, ref int j)
        {
            int leftStart = SkipZeros(left, i), rightStart = SkipZeros(right, j);
            int leftEnd = DigitsEnd(left, leftStart), rightEnd = DigitsEnd(right, rightStart);
            int order = (leftEnd - leftStart).CompareTo(rightEnd - rightStart);
            if (order == 0)
                order = string.CompareOrdinal(left, leftStart, right, rightStart, leftEnd - leftStart);
            i = leftEnd;
            j = rightEnd;
            return Math.Sign(order);
        }

        static int SkipZeros(string text, int at)
        {
            while (at + 1 < text.Length && text[at] == '0' && char.IsDigit(text[at + 1]))
                at++;
            return at;
        }

        static int DigitsEnd(string text, int at)
        {
            while (at < text.Length && char.IsDigit(text[at]))
                at++;
            return at;
        }
    }
}
