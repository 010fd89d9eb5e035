// Keeps an object library non-empty before its first source exists.
