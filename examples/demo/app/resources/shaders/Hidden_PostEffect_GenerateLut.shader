{"name": "Hidden/PostEffect/GenerateLut", "supported": true}
