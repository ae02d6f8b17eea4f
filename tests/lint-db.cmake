# cmake -P lint-db.cmake FROM TO: the build's compile commands for clang-tidy,
# without the precompiled header that the build's g++ uses, which clang
# cannot read: the same flags, the header's includes parsed anew.
file(READ "${FROM}" commands)
string(REGEX REPLACE " -include [^ \"]*cmake_pch\\.hxx" "" commands "${commands}")
string(REPLACE " -Winvalid-pch" "" commands "${commands}")
file(WRITE "${TO}" "${commands}")
