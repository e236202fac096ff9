{"name": "Custom/Outline", "supported": true}
