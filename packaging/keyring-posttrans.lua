-- The keyring RPM's scriptlet after its transaction (posttrans), in rpm's
-- own Lua (a root with no shell runs it too; rpmbuild expands macros in it,
-- so it holds no per cent sign). dnf checks a repository's metadata with a keyring of
-- its own, under its cache, into which it imports the keys of the .repo's
-- gpgkey file it does not hold yet, and never again a key it holds: a key
-- extended would stay there at the end it first had. So this
-- package, as it installs the keys, removes dnf's keyring of the repository
-- queue-selftest (dnf's folder queue-selftest-HASH, and dnf5's): dnf imports
-- the keys of the file again as it next reads the repository, and nothing
-- else of dnf's cache is touched.

local function remove(path)
  -- (A link is removed, never followed.)
  if not posix.readlink(path) and posix.stat(path, "type") == "directory" then
    for _, name in ipairs(posix.dir(path) or {}) do
      if name ~= "." and name ~= ".." then remove(path .. "/" .. name) end
    end
  end
  os.remove(path)
end

-- (The repository's folders: queue-selftest- and a hash, in hexadecimal.)
local prefix = "queue-selftest-"
for _, cache in ipairs({ "/var/cache/dnf", "/var/cache/libdnf5" }) do
  for _, name in ipairs(posix.dir(cache) or {}) do
    local hash = name:sub(#prefix + 1)
    if name:sub(1, #prefix) == prefix and hash ~= "" and not hash:find("[^0-9a-f]")
        and posix.stat(cache .. "/" .. name .. "/pubring") then
      remove(cache .. "/" .. name .. "/pubring")
    end
  end
end
