// Written by make_hash_vectors.py (hashlib); do not edit.
#pragma once

namespace hash_vectors {

struct Vector {
    const char16_t* password;
    const char* stored;   // MD5 of UTF-16LE(password + salt), lower-case hex
    const char* plainMd5; // MD5 of the password's UTF-8 bytes
};

inline constexpr Vector kVectors[] = {
    {u"", "36856e9b29d51cba3b31c2b0d4d0020f", "d41d8cd98f00b204e9800998ecf8427e"},
    {u"a", "230fb9ee6c1f469e4712022cb402749b", "0cc175b9c0f1b6a831c399e269772661"},
    {u"abc", "af6ebb3c37c614a4f2e225f70f04de58", "900150983cd24fb0d6963f7d28e17f72"},
    {u"Secret1!", "495498b68ba5d40cfc6aa1ae7c36ae3c", "f35dfb0188858f6292ed0ab40bd8597b"},
    {u"\x043f" "\x0430" "\x0440" "\x043e" "\x043b" "\x044c" "", "a8cd555aa582533b6bd32e89986cdc71", "e242f36f4f95f12966da8fa2efd59992"},
    {u"\x041f" "\x0430" "\x0440" "\x043e" "\x043b" "\x044c" "\x0421" "\x043b" "\x043e" "\x0436" "\x043d" "\x044b" "\x0439" "9.", "f09571af06fa94aafbb1f35652908858", "debd62c9f1422437f071a399c93a339e"},
    {u"O'Brien\x0022" "; DROP TABLE users; --", "41efe4d045d8a22e3144bfbdbe4da8ea", "309b284f6d67e331666d1956b03e9d8f"},
    {u"tab\x0009" "here", "576a5cca24e67dff8b71a2e53e160b62", "844fd4cec7535bdc04e9ba1226b7f358"},
    {u"\xd83d" "\xde00" "smile", "be0fe397b8e8257b2710caa3ef20d4e9", "056d457abbd0a4839a44e0e8938c2e74"},
    {u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", "2af47239c5456efd8f61209822045cda", "30a83621ce5422fbdfdd539777458c78"},
    {u"kelpTrainFogLampRiver", "51c514fd0b414c5ca0e3f3356c7a50a3", "ca1119281ab4f60265685205af1214ec"},
};

} // namespace hash_vectors
